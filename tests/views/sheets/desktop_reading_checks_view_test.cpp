/*
 * Checks that the reading checks sheet mirrors a fake player model: its plan, buffer figures,
 * playback state, messages and last failure. Most tests build the sheet first and then change the
 * model, reading the sheet right after each setter with no event loop turn between, so a change
 * must already show when the setter returns. The accessors work whether the diagnostics section is
 * expanded or collapsed, and the sheet need not be on screen except where Escape is tested.
 */
#include "views/sheets/desktop_reading_checks_view.h"

#include "support/views/fake_player_model.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace lumavoce {
namespace {

const QString noPlanLine = QStringLiteral("Open a book to see its extraction checks.");
const QString privacyText =
    QStringLiteral("These checks stay on this computer. No book text or diagnostic report is sent automatically.");

// Builds a plan with one warning per message and the given number of skipped sources. Ids count up
// from "0", and reasons rotate through the four listed, so 12 skips give three of each. Zero skips
// and an empty list make a clean plan.
ReadingPlan planWith(const QStringList& warnings, int skips)
{
    ReadingPlan plan;
    for (const QString& message : warnings) {
        DocumentQualityWarning warning;
        warning.message = message;
        plan.warnings << warning;
    }
    const SkippedSourceReason reasons[] = {
        SkippedSourceReason::repeatedHeader, SkippedSourceReason::standalonePageNumber,
        SkippedSourceReason::decorativeOrnament, SkippedSourceReason::epubNavigationLabel};
    for (int index = 0; index < skips; ++index) {
        SkippedSource skip;
        skip.id = QString::number(index);
        skip.reason = reasons[index % 4];
        plan.skips << skip;
    }
    return plan;
}

TEST(ReadingChecks, WithoutAPlanOnlyThePromptAndTheDiagnosticsStartCollapsed)
{
    FakePlayerModel player;
    // Set before the sheet exists, so this covers values read at construction rather than through
    // a later change.
    player.setEngineDisplayName(QStringLiteral("Neural English"));
    DesktopReadingChecksView sheet(player);
    EXPECT_EQ(sheet.objectName(), QStringLiteral("readingChecksView"));
    EXPECT_EQ(sheet.size(), QSize(660, 640));
    EXPECT_EQ(sheet.importCheckLines(), QStringList{noPlanLine});
    EXPECT_TRUE(sheet.speechCleanupText().isEmpty());
    EXPECT_FALSE(sheet.diagnosticsExpanded());
    EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Speech engine")), QStringLiteral("Neural English"));
    EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Playback state")), QStringLiteral("Ready to listen"));
    EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Buffered audio")), QStringLiteral("0:00"));
    EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Buffer interruptions")), QStringLiteral("0"));
    // With no failure the value is an empty string, not a placeholder word.
    EXPECT_TRUE(sheet.diagnosticsValue(QStringLiteral("Last speech issue")).isEmpty());
    ASSERT_EQ(sheet.diagnosticsLines().size(), 1);
    EXPECT_EQ(sheet.diagnosticsLines().first()->text(), privacyText);
}

TEST(ReadingChecks, ImportChecksFollowThePlanLive)
{
    // The number is the total over all skip reasons, here 12, not a count for each.
    const QString cleanup = QStringLiteral(
        "12 page numbers, repeated edge lines, or duplicate lines were omitted from speech. The original file is "
        "unchanged.");
    struct Case {
        const char* name;
        std::optional<ReadingPlan> plan;
        QStringList lines;
        QString cleanup;
    };
    // One sheet goes through all the cases, so each also checks that the previous text is gone.
    // Unloading comes straight after the skips to show that the cleanup sentence is cleared. Skips
    // alone do not count as warnings, and the tags in a message must come back unaltered.
    const QList<Case> cases{
        {"clean plan", planWith({}, 0), {QStringLiteral("No extraction warnings.")}, {}},
        {"three warnings",
         planWith({QStringLiteral("Page 2 is empty."), QStringLiteral("<b>Columns</b> may be mixed."),
                   QStringLiteral("Page 9 is empty.")},
                  0),
         {QStringLiteral("Page 2 is empty."), QStringLiteral("<b>Columns</b> may be mixed."),
          QStringLiteral("Page 9 is empty.")},
         {}},
        {"twelve skips", planWith({}, 12), {QStringLiteral("No extraction warnings.")}, cleanup},
        {"unloaded again", std::nullopt, {noPlanLine}, {}},
    };
    FakePlayerModel player;
    DesktopReadingChecksView sheet(player);
    for (const Case& entry : cases) {
        player.setPlan(entry.plan);
        EXPECT_EQ(sheet.importCheckLines(), entry.lines) << entry.name;
        EXPECT_EQ(sheet.speechCleanupText(), entry.cleanup) << entry.name;
    }
}

TEST(ReadingChecks, BufferedAudioAndInterruptionsAreFormattedPlainly)
{
    FakePlayerModel player;
    DesktopReadingChecksView sheet(player);
    // Fractions are cut, not rounded, so 59.9 stays 0:59. Hours appear from 3600 on, with minutes
    // then padded to two digits: 3725 is 1 hour, 2 minutes and 5 seconds, or 1:02:05. Negative and
    // NaN input both read as 0:00.
    const QList<std::pair<double, const char*>> buffered{
        {59.9, "0:59"},    {75, "1:15"}, {3600, "1:00:00"},
        {3725, "1:02:05"}, {-3, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto& [seconds, shown] : buffered) {
        player.setBufferedSeconds(seconds);
        EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Buffered audio")), QLatin1String(shown)) << seconds;
    }
    // Five digits show that no thousands separator is inserted.
    player.setUnderrunCount(12345);
    EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Buffer interruptions")), QStringLiteral("12345"));
}

TEST(ReadingChecks, AFailureShowsItsCodeAndTheLinesKeepTheirOrder)
{
    FakePlayerModel player;
    DesktopReadingChecksView sheet(player);
    sheet.setDiagnosticsExpanded(true);
    SpeechFailureRecord failure;
    // The stage supplies the part of the code up to the slash and the reason the part after it.
    // The size check below makes sure the second part is not empty.
    failure.stage = SpeechFailureStage::audioActivation;
    failure.reason = SpeechFailureReason::audioOutputUnavailable;
    player.setLastSpeechFailure(failure);
    const QString code = sheet.diagnosticsValue(QStringLiteral("Last speech issue"));
    EXPECT_TRUE(code.startsWith(QStringLiteral("audio.activate/"))) << code.toStdString();
    EXPECT_EQ(code, failure.diagnosticCode());
    EXPECT_GT(code.size(), QStringLiteral("audio.activate/").size());

    // Set in the opposite order from the one shown.
    player.setErrorMessage(QStringLiteral("The audio device could not start."));
    player.setFallbackNotice(QStringLiteral("Using the system voice."));
    const QList<QLabel*> lines = sheet.diagnosticsLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0)->text(), QStringLiteral("Using the system voice."));
    EXPECT_EQ(lines.at(1)->text(), QStringLiteral("The audio device could not start."));
    EXPECT_EQ(lines.at(2)->text(), privacyText);
    // The bounds ask for a clearly red text colour without fixing an exact shade, so the palette
    // can be adjusted a little without breaking the test.
    const QColor error = lines.at(1)->palette().color(QPalette::WindowText);
    EXPECT_GT(error.red(), 180);
    EXPECT_LT(error.green(), 120);

    player.setLastSpeechFailure(std::nullopt);
    player.setErrorMessage(std::nullopt);
    EXPECT_TRUE(sheet.diagnosticsValue(QStringLiteral("Last speech issue")).isEmpty());
    // Clearing the error removes its line and leaves the fallback notice and the privacy text. The
    // list is fetched again because the earlier one is a snapshot.
    EXPECT_EQ(sheet.diagnosticsLines().size(), 2);
}

TEST(ReadingChecks, StateChangesShowInPlaceAndEscapeClosesCollapsedNextTime)
{
    QWidget window;
    window.resize(800, 700);
    window.show();
    FakePlayerModel player;
    // Set before construction to test the starting value; the switch to paused further down tests
    // the update while the sheet is open.
    player.setState(PlaybackState::playing);
    {
        DesktopReadingChecksView sheet(player, &window);
        QSignalSpy rejected(&sheet, &QDialog::rejected);
        sheet.open();
        ASSERT_TRUE(sheet.isVisible());
        sheet.setDiagnosticsExpanded(true);
        EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Playback state")), QStringLiteral("Playing"));
        player.setState(PlaybackState::paused);
        EXPECT_EQ(sheet.diagnosticsValue(QStringLiteral("Playback state")), QStringLiteral("Paused"));
        // QDialog turns Escape into reject(), which hides the sheet and emits rejected once.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_FALSE(sheet.isVisible());
    }
    // The first sheet was closed while expanded and is destroyed by now. A new one on the same
    // player and window starts collapsed, so the expanded state must not be carried over between
    // sheets.
    DesktopReadingChecksView reopened(player, &window);
    EXPECT_FALSE(reopened.diagnosticsExpanded());
}

} // namespace
} // namespace lumavoce
