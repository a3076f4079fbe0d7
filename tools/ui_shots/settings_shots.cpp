// The settings screen, its window following the store's appearance: "Reading" without and with
// a book open, "Languages" with the real rows of four scripted packs (installed, installing, not
// installed, failed), "About", "Updates" with a fixture pane, the reset confirmation and the reset's
// outcome alert.

#include "shot_registry.h"

#include "support/speech/definition_fixture.h"
#include "support/views/fake_pack_row_source.h"

#include "packs/controller/optional_pack_install_controller.h"
#include "views/packs/desktop_language_pack_row.h"
#include "views/settings/desktop_settings_view.h"
#include "support/views/fake_settings_store.h"
#include "support/views/fake_player_model.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/url_opener.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

// Registers pictures of the settings screen, each drawn from its own SettingsHost. The host fills
// a fake store first and then builds the real view over it, handing in callbacks that supply the
// pack rows and the updates pane. Each shot has two steps: one makes the host for the given
// environment, the other receives that same widget and selects a tab or starts the reset. The
// group object at the end hands the registering function over during static initialisation.
const QSize windowSize(DesktopSettingsView::screenWidth, DesktopSettingsView::screenHeight);

// Has the signature the updates seam expects, so it is passed as a plain function. Everything in
// it is a child of the pane, which belongs to the given parent.
QWidget* fixturePane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    QLabel* title = plainLabel(QStringLiteral("Updates & News"), pane);
    title->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    layout->addWidget(title);
    layout->addWidget(new QCheckBox(QStringLiteral("Check for updates automatically"), pane));
    layout->addWidget(plainLabel(QStringLiteral("Last checked a few minutes ago."), pane));
    layout->addWidget(new QPushButton(QStringLiteral("Check now"), pane), 0, Qt::AlignLeft);
    layout->addStretch(1);
    return pane;
}

class SettingsHost final : public QWidget {
public:
    SettingsHost(const ShotEnvironment& environment, bool withBook)
    {
        // The store gets all its values before the view is constructed below, so the view finds
        // the final state at its first build.
        store.setAppearance(environment.isDark() ? AppAppearance::dark : AppAppearance::light);
        store.setDocumentCount(withBook ? 14 : 0);
        if (withBook)
            store.setActiveDocument(true, ReadingLanguageChoice(ReadingLanguageChoice::Case::french));
        // Four entries at the most, matching the four positions that packRow scripts; mid()
        // returns fewer when the catalogue is shorter.
        for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog().mid(0, 4))
            store.packs << testing::definitionFor(entry.id);
        SettingsSeams seams;
        // The members are constructed before this body runs, so the callback may already be called
        // while the view is being built.
        seams.makePackRow = [this](const OptionalLanguagePackDefinition& definition, QWidget* parent) {
            return packRow(definition, parent);
        };
        seams.makeUpdatesPane = fixturePane;
        seams.version = SettingsVersionEntries{QStringLiteral("0.1"), QStringLiteral("1")};
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new DesktopSettingsView(store, player, opener, std::move(seams), this);
        layout->addWidget(view);
    }

    ~SettingsHost() override
    {
        // Members are destroyed before the QWidget base deletes its children. Left to the base,
        // the view would outlive the store, player and opener it was given. Deleting it here also
        // takes it off the child list, so it is not deleted twice.
        delete view;
        // Runs after the view is gone but before the members are destroyed, so each source still
        // exists when it is told to answer.
        for (const auto& source : sources)
            source->answerAll();
    }

    // The real row over a scripted pack: the first installed, the second installing, the third
    // not installed and the fourth after a failed install.
    QWidget* packRow(const OptionalLanguagePackDefinition& definition, QWidget* parent)
    {
        // The vector holds pointers, so its growth moves those and not the sources; references
        // given to earlier rows stay valid.
        auto& source = *sources.emplace_back(std::make_unique<testing::FakePackRowSource>());
        source.packDefinition = definition;
        // The size already counts the new source, so the first call sees 1 and the fourth 4. The
        // state thus depends on the order of calls, and a fifth row would keep the fake's defaults
        // like the third.
        switch (sources.size()) {
        case 1:
            source.installed = true;
            break;
        case 2:
            source.operation = true;
            source.downloading = true;
            source.fraction = 0.42;
            break;
        case 4:
            source.controllerFailure = OptionalPackInstallController::installFailureMessage();
            break;
        default:
            break;
        }
        DesktopLanguagePackRow::Services services;
        services.opener = &opener;
        // No connection is opened under this name, so the row gets a disconnected bus and does not
        // touch the desktop's session bus.
        services.bus = QDBusConnection(QStringLiteral("no-bus"));
        // Answers with an empty path at once, so no file dialog can open.
        services.chooseSaveLocation = [](QWidget*, const QString&) { return QString(); };
        return new DesktopLanguagePackRow(source, std::move(services), parent);
    }

    std::vector<std::unique_ptr<testing::FakePackRowSource>> sources;
    FakeSettingsStore store;
    FakePlayerModel player;
    RecordingUrlOpener opener;
    DesktopSettingsView* view = nullptr;
};

void add(ShotRegistry& registry, const char* state, bool withBook, std::function<void(SettingsHost&)> prepare)
{
    registry.add({QStringLiteral("settings"), QLatin1String(state), windowSize,
                  [withBook](const ShotEnvironment& environment) -> std::unique_ptr<QWidget> {
                      return std::make_unique<SettingsHost>(environment, withBook);
                  },
                  [prepare](QWidget& window) {
                      // An empty function would throw when called, and the shots without a step
                      // pass one. The cast holds because the maker above returns a SettingsHost.
                      if (prepare)
                          prepare(static_cast<SettingsHost&>(window));
                  }});
}

void addSettingsShots(ShotRegistry& registry)
{
    add(registry, "reading", false, {});
    add(registry, "reading-book", true, {});
    add(registry, "languages", false,
        [](SettingsHost& host) { host.view->tabs()->setCurrentIndex(DesktopSettingsView::languages); });
    add(registry, "about", false,
        [](SettingsHost& host) { host.view->tabs()->setCurrentIndex(DesktopSettingsView::about); });
    add(registry, "updates", false,
        [](SettingsHost& host) { host.view->tabs()->setCurrentIndex(DesktopSettingsView::updates); });
    add(registry, "reset-confirmation", true, [](SettingsHost& host) { host.view->resetButton()->click(); });
    // Calls the confirmation's handler directly, whereas the shot before goes through the button
    // and stops at the question.
    add(registry, "reset-outcome", true, [](SettingsHost& host) { host.view->confirmReset(); });
}

const ShotGroup settingsShots("settings", addSettingsShots);

} // namespace

} // namespace lumavoce::shots
