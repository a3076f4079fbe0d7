#include "app/settings_window.h"

#include "app/desktop_session.h"
#include "views/view_palette.h"
#include "foundation/localized_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumavoce {

SettingsWindow::SettingsWindow(DesktopSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(localizedAppString(QStringLiteral("Settings")));
    setLocale(appLocale());
    resize(640, 480);
    setPalette(viewPalette(m_dark ? ViewScheme::dark : ViewScheme::light));
    setAutoFillBackground(true);
    new QVBoxLayout(this);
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
    if (m_session.store() == nullptr)
        return;
    // The settings screen has not been built yet: a plain note holds its place.
    auto* placeholder = new QLabel(QStringLiteral("Settings"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    layout()->addWidget(placeholder);
    m_content = placeholder;
}

} // namespace lumavoce
