#include "app/settings_window.h"

#include "app/desktop_session.h"
#include "foundation/localized_text.h"
#include "services/updates/desktop_updates.h"
#include "library/store/app_store.h"
#include "packs/controller/optional_pack_install_controller.h"
#include "app/wiring/controller_pack_row_source.h"
#include "views/packs/desktop_language_pack_row.h"
#include "app/wiring/app_store_settings.h"
#include "views/settings/desktop_settings_view.h"
#include "app/wiring/app_store_model.h"
#include "views/sheets/desktop_notices_view.h"
#include "views/toolkit/url_opener.h"
#include "views/updates/desktop_updates_pane.h"
#include "views/view_palette.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace lumavoce {

namespace {

// The row of the store's pack with this definition, over its install controller; none for a
// stand-in controller.
QWidget* makePackRow(AppStore& store, const OptionalLanguagePackDefinition& definition, QWidget* parent)
{
    for (const auto& service : store.languagePacks().controllers()) {
        OptionalPackInstallController* controller = service->controller();
        if (controller == nullptr || controller->definition().id() != definition.id())
            continue;
        auto* source = new ControllerPackRowSource(*controller, store, *service);
        DesktopLanguagePackRow::Services services;
        services.opener = &UrlOpener::desktop();
        // The row's "Licenses and notices" opens this pack's notices over the settings window.
        auto rowHolder = std::make_shared<QPointer<QWidget>>();
        services.showNotices = [rowHolder, pack = definition] {
            if (QWidget* shown = rowHolder->data())
                openNoticesSheet(pack, shown->window());
        };
        auto* row = new DesktopLanguagePackRow(*source, std::move(services), parent);
        *rowHolder = row;
        // The source lives as long as its row.
        source->setParent(row);
        return row;
    }
    return nullptr;
}

} // namespace

// A title and a close button: the window has one size, so it offers no maximising. A dialog
// window: X window managers keep only those over the window they are transient for (a plain
// top-level window carries no WM_TRANSIENT_FOR).
SettingsWindow::SettingsWindow(DesktopSession& session, QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_session(session)
{
    // Escape and Ctrl+W close it, as they close a dialog.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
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

void SettingsWindow::showTab(int tab)
{
    if (m_content == nullptr)
        return;
    if (auto* screen = m_content->findChild<DesktopSettingsView*>())
        screen->tabs()->setCurrentIndex(tab);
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
    auto* settings = new AppStoreSettings(*store, content);
    QPointer<AppStore> weak(store);
    SettingsSeams seams;
    QPointer<DesktopUpdates> updates(m_session.updates());
    seams.makeUpdatesPane = [updates](QWidget* parent) -> QWidget* {
        return updates ? new DesktopUpdatesPane(*updates, UrlOpener::desktop(), parent) : nullptr;
    };
    seams.makePackRow = [weak](const OptionalLanguagePackDefinition& definition, QWidget* parent) -> QWidget* {
        return weak ? makePackRow(*weak, definition, parent) : nullptr;
    };
    auto* screen = new DesktopSettingsView(*settings, model->player(), UrlOpener::desktop(), std::move(seams), content);
    contentLayout->addWidget(screen);
    layout()->addWidget(content);
    m_content = content;
}

} // namespace lumavoce
