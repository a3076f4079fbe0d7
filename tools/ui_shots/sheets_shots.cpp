// The reading checks sheet (no book; warnings and skips with the diagnostics collapsed; the
// diagnostics open with a failure, a notice and an error) and the licences and notices sheet (the
// application's group, a pack with its sources menu open, a pack whose definition fails with its
// links disabled, and the failure text), each over a plain window.

#include "shot_registry.h"

#include "support/speech/definition_fixture.h"

#include "foundation/digest.h"
#include "views/sheets/desktop_notices_view.h"
#include "views/sheets/desktop_reading_checks_view.h"
#include "support/views/fake_player_model.h"
#include "views/toolkit/plain_label.h"
#include "views/toolkit/url_opener.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumavoce::shots {

namespace {

// Registers pictures of two sheets, each opened over a SheetHost that holds the fake player and
// the link opener. For the reading checks the player is filled while the host is made, and the
// sheet is built over it in the second step. For the notices the second step does it all: it
// writes a folder of notice files, picks or alters a pack definition, and builds the sheet with a
// loader for that folder. Scrolling and opening a menu are queued, so they run after the sheet is
// open and placed.
const QSize windowSize(780, 700);

// The window the sheet is shown over; it owns what the sheet reads.
class SheetHost final : public QWidget {
public:
    SheetHost()
    {
        auto* layout = new QVBoxLayout(this);
        // The label is made without a parent; adding it to the host's layout makes it the host's
        // child.
        layout->addWidget(plainLabel(QStringLiteral("Library")));
        layout->addStretch();
    }

    // Works in screen coordinates, as both are windows. A host of 780 by 700 at (0, 0) has its
    // centre at (389, 349), so a sheet of 500 by 400 moves to (139, 149). Call it after open(),
    // when the sheet has its shown size.
    void center(QDialog& sheet) { sheet.move(geometry().center() - QPoint(sheet.width() / 2, sheet.height() / 2)); }

    FakePlayerModel player;
    RecordingUrlOpener opener;
};

// Gives three warnings and twelve skips with the distinct ids "0" to "11". It holds no segments,
// as it is made for the sheet and not for playback.
ReadingPlan checkedPlan()
{
    ReadingPlan plan;
    for (const char* message : {"Page 4 has no text layer; it is read from its images only.",
                                "Pages 12–14 mix two columns; check the reading order against the original.",
                                "A table on page 31 is read row by row."}) {
        DocumentQualityWarning warning;
        // The second message has an en dash outside ASCII, so the bytes must be read as UTF-8.
        warning.message = QString::fromUtf8(message);
        plan.warnings << warning;
    }
    for (int index = 0; index < 12; ++index) {
        SkippedSource skip;
        skip.id = QString::number(index);
        plan.skips << skip;
    }
    return plan;
}

void addChecks(ShotRegistry& registry, const char* state, bool withPlan, bool diagnostics)
{
    registry.add(
        {QStringLiteral("reading-checks"), QLatin1String(state), windowSize,
         [withPlan, diagnostics](const ShotEnvironment&) -> std::unique_ptr<QWidget> {
             auto host = std::make_unique<SheetHost>();
             FakePlayerModel& player = host->player;
             player.setEngineDisplayName(QStringLiteral("Neural English (Emma)"));
             // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and 42 stay below a minute, so
             // the two shots cover a long and a short duration.
             player.setBufferedSeconds(diagnostics ? 3725 : 42);
             player.setUnderrunCount(diagnostics ? 3 : 0);
             if (withPlan) {
                 player.setPlan(checkedPlan());
                 player.setState(PlaybackState::paused);
             }
             if (diagnostics) {
                 // Set after the paused state above, so the shot that has both a plan and
                 // diagnostics ends as failed.
                 player.setState(PlaybackState::failed);
                 SpeechFailureRecord failure;
                 failure.stage = SpeechFailureStage::audioActivation;
                 failure.reason = SpeechFailureReason::audioOutputUnavailable;
                 player.setLastSpeechFailure(failure);
                 player.setFallbackNotice(
                     QStringLiteral("Neural speech is unavailable; using the system voice for this book."));
                 player.setErrorMessage(QStringLiteral("The audio output could not be started."));
             }
             return host;
         },
         [diagnostics](QWidget& window) {
             auto& host = static_cast<SheetHost&>(window);
             auto* sheet = new DesktopReadingChecksView(host.player, &host);
             // A closed sheet deletes itself; one still open goes with the host, its parent.
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             // open() returns at once, unlike exec(), so the steps below can run while the sheet
             // is showing.
             sheet->open();
             host.center(*sheet);
             if (diagnostics) {
                 sheet->setDiagnosticsExpanded(true);
                 // Found by object name, so the name here must stay the same as the one the sheet
                 // gives its scroll area.
                 auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("readingChecksForm"));
                 // The scroll bar's maximum grows only once the layout has taken in the expanded
                 // part. Read immediately, it could still be the old one and the picture would
                 // stop short of the end.
                 QMetaObject::invokeMethod(
                     scroll,
                     [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); },
                     Qt::QueuedConnection);
             }
         }});
}

// A resources folder in the scratch space with every bundled notice and one pack's notices.
QString writeNoticeResources(const ShotEnvironment& environment, OptionalLanguagePackDefinition* pack)
{
    const QString root = QDir(environment.scratchDir).filePath(QStringLiteral("notice-resources"));
    // Creates the folders on the way and truncates an existing file, so repeated calls on the same
    // root replace the earlier contents.
    const auto write = [&root](const QString& relative, const QByteArray& bytes) {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    };
    // An entry's id doubles as its path below the root; the failure shot relies on this to find
    // the file it removes.
    for (const auto group : DesktopBundledNotices::allGroups)
        for (const auto& entry : DesktopBundledNotices::entries(group))
            write(entry.id(),
                  (entry.name + QStringLiteral("\n\nCopyright (c) The ") + entry.name
                   + QStringLiteral(" authors.\n\nPermission is hereby granted, free of charge, to any "
                                    "person obtaining a copy\nof this software and associated "
                                    "documentation files, to deal in the Software\nwithout restriction, "
                                    "subject to the following conditions:\n\nThe above copyright notice "
                                    "and this permission notice shall be included\nin all copies or "
                                    "substantial portions of the Software. <b>Markup</b> and *emphasis* "
                                    "stay as written.\n"))
                      .toUtf8());
    if (pack != nullptr) {
        *pack = testing::definitionFor(SelectedLanguagePack::catalog().first().id);
        pack->manifest.licenses.append({QStringLiteral("Pronunciation lexicon"), QStringLiteral("CC-BY-4.0"),
                                        QUrl(QStringLiteral("https://example.org/lexicon")), true});
        // Drops the notices the fixture definition lists, so that the manifest names just the two
        // files written below and none that is absent from the folder.
        pack->manifest.assets.removeIf(
            [](const ModelPackAsset& asset) { return asset.relativePath.startsWith(u"Notices/"); });
        for (const char* name : {"Notices/LICENSE-Voice.txt", "Notices/NOTICE-Lexicon.txt"}) {
            // The size and SHA-256 in the manifest are computed from these same bytes, so the
            // entry agrees with the file on disk. Change the text here and both follow.
            const QByteArray bytes = QByteArray(name) + "\n\nLicensed under the terms listed by the publisher.\n";
            // The file goes below the pack's resource folder, while the manifest keeps the path
            // relative to it: "Notices/LICENSE-Voice.txt" in both, with the folder in front only
            // on disk.
            write(pack->resourceFolder + u'/' + QLatin1String(name), bytes);
            pack->manifest.assets.append(
                testing::asset(QLatin1String(name), bytes.size(), QString::fromLatin1(sha256(bytes).toHex())));
        }
    }
    return root;
}

// The two pack cases hand a definition to the sheet; the application and failure cases hand none
// and differ only in one file missing from the folder.
enum class NoticeCase { application, pack, failingPack, failure };

void addNotices(ShotRegistry& registry, const char* state, NoticeCase which)
{
    registry.add({QStringLiteral("notices"), QLatin1String(state), windowSize,
                  [](const ShotEnvironment&) -> std::unique_ptr<QWidget> { return std::make_unique<SheetHost>(); },
                  [which](QWidget& window) {
                      auto& host = static_cast<SheetHost&>(window);
                      // This step is given only the widget, so it makes an environment of its own
                      // with just the scratch folder set. The notice shots share that folder.
                      ShotEnvironment environment;
                      environment.scratchDir = QDir::tempPath() + QStringLiteral("/lumavoce-notice-shots");
                      OptionalLanguagePackDefinition pack;
                      // Each shot writes the full set again, which brings back the file that the
                      // failure shot removes.
                      const QString root = writeNoticeResources(environment, &pack);
                      std::optional<OptionalLanguagePackDefinition> definition;
                      if (which == NoticeCase::pack)
                          definition = pack;
                      if (which == NoticeCase::failingPack) {
                          definition = pack;
                          // Only the version differs from the valid pack, so the files on disk are
                          // the same in both shots.
                          definition->schemaVersion = 2;
                      }
                      // Must come after the files are written and before the sheet is built. It
                      // takes the third entry of the value-initialised group, which therefore
                      // needs at least three.
                      if (which == NoticeCase::failure)
                          QFile::remove(root + u'/' + DesktopBundledNotices::entries({}).at(2).id());
                      auto* sheet = new DesktopNoticesView(definition, bundledNoticesLoader(root), host.opener, &host);
                      sheet->setAttribute(Qt::WA_DeleteOnClose);
                      sheet->open();
                      host.center(*sheet);
                      if (which == NoticeCase::pack || which == NoticeCase::failingPack) {
                          QPushButton* button = sheet->sourcesButton();
                          // Queued so that the button's screen position is read after the sheet
                          // has been centred. The menu opens 6 pixels to the right of the button,
                          // level with its top: for a button 120 wide, at x = 126 from its left
                          // edge.
                          QMetaObject::invokeMethod(
                              button,
                              [button] { button->menu()->popup(button->mapToGlobal(QPoint(button->width() + 6, 0))); },
                              Qt::QueuedConnection);
                      }
                  },
                  400});
}

void addSheetShots(ShotRegistry& registry)
{
    addChecks(registry, "no-plan", false, false);
    addChecks(registry, "warnings", true, false);
    addChecks(registry, "diagnostics", true, true);
    addNotices(registry, "application", NoticeCase::application);
    addNotices(registry, "pack", NoticeCase::pack);
    addNotices(registry, "pack-invalid", NoticeCase::failingPack);
    addNotices(registry, "failure", NoticeCase::failure);
}

const ShotGroup sheetShots("sheets", addSheetShots);

} // namespace

} // namespace lumavoce::shots
