#include "app/settings_window.h"

#include "app/desktop_session.h"
#include "foundation/localized_text.h"
#include "views/settings/app_store_settings.h"
#include "views/settings/desktop_settings_view.h"
#include "views/toolkit/app_store_model.h"
#include "views/toolkit/url_opener.h"
#include "views/view_palette.h"

#include <QVBoxLayout>

namespace lumavoce {

SettingsWindow::SettingsWindow(DesktopSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(localizedAppString(QStringLiteral("Settings")));
    setLocale(appLocale());
    setFixedSize(DesktopSettingsView::screenWidth, DesktopSettingsView::screenHeight);
    setPalette(viewPalette(m_dark ? ViewScheme::dark : ViewScheme::light));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_session, &DesktopSession::storeChanged, this, &SettingsWindow::rebuildContent);
    rebuildContent();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setDark(bool dark)
{
    m_dark = dark;
    setPalette(viewPalette(dark ? ViewScheme::dark : ViewScheme::light));
}

void SettingsWindow::rebuildContent()
{
    delete m_content;
    AppStore* store = m_session.store();
    if (store == nullptr)
        return;
    // The screen's adapters live with it and go when the store does.
    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* model = new AppStoreModel(*store, content);
    // The starter books' delivery on request is not in the store yet: the button starts nothing.
    auto* settings = new AppStoreSettings(*store, {}, content);
    auto* screen = new DesktopSettingsView(*settings, model->player(), UrlOpener::desktop(), {}, content);
    contentLayout->addWidget(screen);
    layout()->addWidget(content);
    m_content = content;
}

} // namespace lumavoce
