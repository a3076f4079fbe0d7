// The settings screen, its window following the store's appearance: "Reading" without and with
// a book open, "Languages" with three fixture rows in different states, "About", "Updates" with a
// fixture pane, the reset confirmation and the reset's outcome alert.

#include "shot_registry.h"

#include "support/speech/definition_fixture.h"

#include "views/settings/desktop_settings_view.h"
#include "views/settings/fake_settings_store.h"
#include "views/toolkit/fake_player_model.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/text_styles.h"
#include "views/toolkit/url_opener.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

const QSize windowSize(DesktopSettingsView::screenWidth, DesktopSettingsView::screenHeight);

// A stand-in for a language pack row: the language, its state and its action.
QWidget* fixtureRow(const OptionalLanguagePackDefinition& definition, QWidget* parent)
{
    static int made = 0;
    const int state = made++ % 3;
    auto* row = new QFrame(parent);
    row->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* texts = new QVBoxLayout;
    const auto entry = definition.selectedLanguagePack();
    QLabel* name = plainLabel(entry ? entry->languageName : definition.languageCode, row);
    name->setFont(textFont(TextStyle::headline));
    texts->addWidget(name);
    const char* states[] = {"Installed · 182 MB", "Downloading…", "Not installed · 164 MB"};
    QLabel* detail = plainLabel(QString::fromUtf8(states[state]), row);
    detail->setFont(textFont(TextStyle::caption));
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    if (state == 1) {
        auto* progress = new QProgressBar(row);
        progress->setValue(42);
        progress->setFixedWidth(120);
        layout->addWidget(progress);
    }
    layout->addWidget(new QPushButton(state == 0 ? QStringLiteral("Remove")
                                                 : (state == 1 ? QStringLiteral("Cancel") : QStringLiteral("Install")),
                                      row));
    return row;
}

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
        store.setAppearance(environment.isDark() ? AppAppearance::dark : AppAppearance::light);
        store.setDocumentCount(withBook ? 14 : 0);
        if (withBook)
            store.setActiveDocument(true, ReadingLanguageChoice(ReadingLanguageChoice::Case::french));
        for (const SelectedLanguagePack& entry : SelectedLanguagePack::catalog().mid(0, 3))
            store.packs << testing::definitionFor(entry.id);
        SettingsSeams seams;
        seams.makePackRow = fixtureRow;
        seams.makeUpdatesPane = fixturePane;
        seams.version = SettingsVersionEntries{QStringLiteral("0.1"), QStringLiteral("1")};
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new DesktopSettingsView(store, player, opener, std::move(seams), this);
        layout->addWidget(view);
    }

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
    add(registry, "reset-outcome", true, [](SettingsHost& host) { host.view->confirmReset(); });
}

const ShotGroup settingsShots("settings", addSettingsShots);

} // namespace

} // namespace lumavoce::shots
