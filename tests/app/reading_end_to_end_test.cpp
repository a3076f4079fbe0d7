// The library window end to end on the real store: a temporary data folder (LUMAVOCE_DATA_DIR)
// and configuration folder (XDG_CONFIG_HOME, where the preferences file lives), an EPUB and a PDF
// imported as a user imports them, the real reader, bar and settings screens, and a real player
// reading with a scripted silent voice into the virtual audio output. The player's time and the
// views' clock are both virtual: nothing here waits for a timer to run out.

#include "app/desktop_application.h"
#include "app/library_window.h"
#include "app/settings_window.h"
#include "app/store_commands.h"
#include "library/preferences/settings_preference_store.h"
#include "library/store/app_store.h"
#include "library/store/recording_store_services.h"
#include "shell_fixture.h"
#include "support/epub/epub_test_book.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/views/built_fixture_book.h"
#include "views/library/desktop_library_view.h"
#include "views/library/library_grid_view.h"
#include "views/playback/desktop_transport_view.h"
#include "views/playback/transport_play_button.h"
#include "views/reader/desktop_contents_panel.h"
#include "views/reader/desktop_find_panel.h"
#include "views/reader/desktop_reader_screen.h"
#include "views/settings/desktop_settings_view.h"
#include "views/toolkit/view_clock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace lumavoce {
namespace {

const QString epubTitle = QStringLiteral("The Lighthouse Keeper");
const QString epubAuthor = QStringLiteral("Mara Quill");
const QString pdfTitle = QStringLiteral("Harbour Notes");

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

QByteArray harbourPDF()
{
    testing::PDFTestDocument document;
    for (int page = 0; page < 3; ++page) {
        std::vector<QString> lines;
        for (int line = 0; line < 4; ++line)
            lines.push_back(QStringLiteral("Page %1 line %2 tells of boats coming home to the harbour at dusk.")
                                .arg(page + 1)
                                .arg(line + 1));
        document.pages.push_back(testing::pageWithLines(lines));
    }
    document.language = QByteArray("(en-GB)");
    document.author = QStringLiteral("Ivo Brandt");
    return document.build();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class ReadingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid() && m_config.isValid() && m_books.isValid());
        m_epubPath = m_books.filePath(epubTitle + QStringLiteral(".epub"));
        m_pdfPath = m_books.filePath(pdfTitle + QStringLiteral(".pdf"));
        ASSERT_TRUE(writeFile(m_epubPath, testing::fixtureBookEPUB(60)));
        ASSERT_TRUE(writeFile(m_pdfPath, harbourPDF()));
    }
    void TearDown() override
    {
        m_application.reset();
        QApplication::processEvents();
    }

    // Starts the application on the folders (the store opens at launch) and shows its window.
    void launch()
    {
        m_application.reset();
        QApplication::processEvents();
        DesktopApplicationOptions options;
        options.opensAtLaunch = true;
        options.viewClock = &m_viewClock;
        options.opener = [this]() -> Result<std::unique_ptr<AppStore>, AppStoreOpenError> {
            m_record = std::make_shared<ServiceRecord>();
            m_record->dataFolder = m_data.path();
            m_updates.record = m_record;
            // The real preferences file, in the temporary configuration folder.
            m_record->preferences = SettingsPreferenceStore::standard();
            AppStoreOptions storeOptions;
            storeOptions.deliversIncludedBooks = false;
            return AppStore::open(std::make_unique<RecordingStoreServices>(m_record), std::move(storeOptions));
        };
        options.updates = m_updates.factory();
        m_application = std::make_unique<DesktopApplication>(std::move(options), m_commands);
        ASSERT_NE(store(), nullptr);
        ASSERT_EQ(store()->root(), m_data.path());
        LibraryWindow& window = m_application->libraryWindow();
        m_application->showLibraryWindow();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The desktop's double-click interval, shortened so that the test stays short.
        reader().page().listenDelay = listenDelay;
    }

    void importBooks()
    {
        store()->imports().importFiles({QUrl::fromLocalFile(m_epubPath), QUrl::fromLocalFile(m_pdfPath)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return isIdle() && store()->documents().size() == 2; }, 30000));
        ASSERT_FALSE(store()->message()) << store()->message()->toStdString();
    }

    bool isIdle() const
    {
        return !store()->isImporting() && !store()->operation().isValid()
            && store()->imports().bookkeeping().stagingCount() == 0;
    }

    DocumentRecord* bookNamed(const QString& title) const
    {
        for (DocumentRecord* record : store()->documents())
            if (record->displayName() == title)
                return record;
        return nullptr;
    }

    // Opens a book as a double click on its card does (listening at once), then pauses it.
    void openFromTheLibrary(const QString& title)
    {
        DocumentRecord* record = bookNamed(title);
        ASSERT_NE(record, nullptr) << title.toStdString();
        auto* grid = window().findChild<LibraryGridView*>();
        ASSERT_NE(grid, nullptr);
        grid->playCard(record->id());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return isIdle() && store()->activeDocument() == record && store()->readerPresentation(); }, 30000));
        ASSERT_TRUE(store()->showsReader());
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader().page().liveRowCount() > 0; }, 5000));
        if (store()->player().isActive())
            store()->reading().togglePlayback();
        settle();
    }

    // Lets posted events run; moves neither clock.
    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            VirtualClock::settle();
        QApplication::processEvents();
    }
    // Virtual seconds of the player and of the views together.
    void playFor(double seconds)
    {
        for (double done = 0; done < seconds; done += 0.25) {
            m_record->clock->advance(0.25);
            m_viewClock.advance(0.25);
            settle();
        }
        waitForScrolls();
    }
    // A page scroll eases over a few frames of real time.
    void waitForScrolls()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reader().page().isAnimating(); }, 5000));
        QApplication::processEvents();
    }

    AppStore* store() const { return m_application ? m_application->session().store() : nullptr; }
    ContinuousPlayer& player() const { return store()->player(); }
    LibraryWindow& window() const { return m_application->libraryWindow(); }
    DesktopReaderScreen& reader() const { return *window().findChild<DesktopReaderScreen*>(); }
    DesktopTransportView& bar() const { return *window().findChild<DesktopTransportView*>(); }
    const ReaderPresentation& presentation() const { return *store()->readerPresentation(); }

    // The block read from `segment` on.
    const ReaderBlock& blockAtSegment(qint64 segment) const
    {
        for (const ReaderBlock& block : presentation().blocks)
            if (!block.isSilent() && block.startSegmentIndex <= segment && segment <= block.endSegmentIndex)
                return block;
        return presentation().blocks.last();
    }
    // The first paragraph on the page that is read aloud and below the top rows.
    const ReaderBlock& visibleParagraph() const
    {
        for (const ReaderBlock& block : presentation().blocks)
            if (!block.isSilent() && block.startSegmentIndex > 2 && reader().page().row(block.id))
                return block;
        return presentation().blocks.last();
    }

    // Press and release on the first line of the block's text, as the platform delivers them.
    void click(const ReaderBlock& block)
    {
        DesktopSelectableText* row = reader().page().row(block.id);
        ASSERT_NE(row, nullptr);
        QWidget* top = row->window();
        const QPointF inWindow = QPointF(row->viewport()->mapTo(top, QPoint(0, 0))) + QPointF(30, 10);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, inWindow, top->mapToGlobal(inWindow), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(top->windowHandle(), &event);
            m_viewClock.advance(0.1);
        }
    }
    // A wheel gesture down over the page's margin, notch by notch (a synthetic wheel does not travel on from a row).
    void wheelDown()
    {
        for (int notch = 0; notch < 6; ++notch) {
            m_viewClock.advance(0.02);
            wheelNotch();
        }
    }
    void wheelNotch()
    {
        DesktopReaderPage& page = reader().page();
        QWidget* top = page.window();
        const QPointF inWindow = page.viewport()->mapTo(top, QPointF(20, 300));
        QWheelEvent event(inWindow, top->mapToGlobal(inWindow), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(top->windowHandle(), &event);
        settle();
    }
    // Where the block's centre lies, as a share of the viewport's height.
    double centreShare(const QString& blockID) const
    {
        const DesktopReaderPage& page = reader().page();
        const QRectF frame = page.blockFrames().value(blockID);
        return frame.isValid() ? frame.center().y() / page.viewport()->height() : -1;
    }
    void clickListRow(QListView& list, int row)
    {
        const QModelIndex index = list.model()->index(row, 0);
        list.scrollTo(index);
        const QPoint at = list.visualRect(index).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        settle();
    }

    static constexpr double listenDelay = 0.03;

    QTemporaryDir m_data;
    QTemporaryDir m_config;
    QTemporaryDir m_books;
    ScopedVariable m_dataVariable{"LUMAVOCE_DATA_DIR", m_data.path()};
    ScopedVariable m_configVariable{"XDG_CONFIG_HOME", m_config.path()};
    QString m_epubPath;
    QString m_pdfPath;
    ManualViewClock m_viewClock;
    AppStoreCommands m_commands;
    std::shared_ptr<ServiceRecord> m_record;
    RecordingUpdates m_updates;
    std::unique_ptr<DesktopApplication> m_application;
};

TEST_F(ReadingEndToEnd, AClickListensFromTheParagraphFollowsAndTheWheelDetachesUntilReturnToAudio)
{
    launch();
    importBooks();
    // Both books are listed under the titles their files carry.
    ASSERT_NE(bookNamed(pdfTitle), nullptr);
    openFromTheLibrary(epubTitle);
    EXPECT_EQ(reader().titleLabel()->text(), epubTitle);
    EXPECT_EQ(reader().authorLabel()->text(), epubAuthor);
    EXPECT_FALSE(player().isActive());

    const ReaderBlock& block = visibleParagraph();
    // Past the quiet time after the opening's scroll.
    m_viewClock.advance(2);
    click(block);
    EXPECT_TRUE(reader().page().row(block.id)->hasPendingListening());
    EXPECT_FALSE(player().isActive()) << "nothing before the double-click interval";
    ASSERT_TRUE(QTest::qWaitFor([&] { return player().isActive(); }, 2000));
    const double listened = m_viewClock.now();
    EXPECT_EQ(player().segmentIndex(), block.startSegmentIndex);
    EXPECT_TRUE(reader().follow().followsPlayback());
    EXPECT_EQ(store()->activeDocument()->segmentIndex(), block.startSegmentIndex) << "the record holds it";

    playFor(1);
    EXPECT_EQ(reader().page().spokenBlockID(), std::optional<QString>(block.id)) << "the marker";
    ASSERT_NE(reader().page().row(block.id), nullptr);
    EXPECT_TRUE(reader().page().row(block.id)->bandRange()) << "the band";

    // The bar's position row hides 4 s after the last interaction while the book plays.
    const auto tick = [&] {
        bar().chromeTick(QDateTime::fromMSecsSinceEpoch(qint64(m_viewClock.now() * 1000), Qt::UTC));
    };
    ASSERT_EQ(player().state(), PlaybackState::playing);
    tick();
    EXPECT_TRUE(bar().isChromeVisible());
    m_viewClock.set(listened + 3.9);
    tick();
    EXPECT_TRUE(bar().isChromeVisible());
    m_viewClock.set(listened + 4.1);
    tick();
    EXPECT_FALSE(bar().isChromeVisible());

    // A wheel gesture detaches following; the page stays put while the voice moves on.
    wheelDown();
    waitForScrolls();
    EXPECT_FALSE(reader().follow().followsPlayback());
    QPushButton* back = reader().page().returnToAudioButton();
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(back->text(), QStringLiteral("Return to audio"));
    const int detached = reader().page().scrollOffset();
    const qint64 before = player().segmentIndex();
    playFor(12);
    ASSERT_GT(player().segmentIndex(), before);
    EXPECT_EQ(reader().page().scrollOffset(), detached);

    // "Return to audio" follows the spoken line again.
    back->click();
    waitForScrolls();
    EXPECT_TRUE(reader().follow().followsPlayback());
    EXPECT_FALSE(back->isVisible());
    const QString spoken = *reader().page().spokenBlockID();
    const double share = centreShare(spoken);
    EXPECT_GE(share, 0) << "the spoken block is on the page";
    EXPECT_LE(share, 1.2);
}

TEST_F(ReadingEndToEnd, FindOpensAResultWithoutThePlayerAndContentsMovesPlayerAndPage)
{
    launch();
    importBooks();
    openFromTheLibrary(epubTitle);
    const qint64 segment = player().segmentIndex();

    // Find: a result far into the book is centred; the player does not move.
    reader().toggleFind();
    QLineEdit* field = reader().findField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("brass key"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !reader().state().searching && !reader().state().results.matches.isEmpty(); }, 10000));
    QListView* results = reader().findPanel()->resultList();
    const int last = results->model()->rowCount() - 1;
    ASSERT_GT(last, 2);
    const ReaderBookSearchMatch match = reader().state().results.matches.at(last);
    clickListRow(*results, last);
    waitForScrolls();
    // The panel stays for the next result; the chosen match is marked in its block.
    EXPECT_TRUE(reader().state().showSearch);
    ASSERT_TRUE(reader().state().found.has_value());
    EXPECT_EQ(reader().state().found->blockID, match.blockID);
    EXPECT_FALSE(reader().follow().followsPlayback());
    EXPECT_NEAR(centreShare(match.blockID), 0.5, 0.2);
    EXPECT_EQ(player().segmentIndex(), segment);
    EXPECT_FALSE(player().isActive());

    // Contents: the third chapter; the player and the page both go there.
    reader().toggleContents();
    DesktopContentsPanel* contents = reader().contentsPanel();
    ASSERT_TRUE(contents->isVisible());
    ASSERT_GT(contents->model().rowCount(), 2);
    const ReaderChapter chapter = *contents->model().chapter(contents->model().index(2, 0));
    clickListRow(*contents->list(), 2);
    waitForScrolls();
    EXPECT_FALSE(contents->isVisible());
    EXPECT_EQ(player().segmentIndex(), chapter.startSegmentIndex);
    EXPECT_TRUE(reader().follow().followsPlayback());
    const ReaderBlock& first = blockAtSegment(chapter.startSegmentIndex);
    EXPECT_TRUE(reader().page().blockFrames().value(first.id).isValid()) << "the chapter is on the page";
}

TEST_F(ReadingEndToEnd, AHighlightIsBackAfterTheStoreReopensOnTheSameFolder)
{
    launch();
    importBooks();
    openFromTheLibrary(epubTitle);
    // A copy: the presentation goes with the store.
    const ReaderBlock block = visibleParagraph();
    DesktopSelectableText* row = reader().page().row(block.id);
    ASSERT_NE(row, nullptr);
    // Select the block's first word and highlight it, as the context menu's action does.
    QTextCursor cursor = row->textCursor();
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    row->setTextCursor(cursor);
    const TextRange selection{0, cursor.selectionEnd()};
    reader().session().addHighlight(block, selection);
    ASSERT_EQ(reader().state().highlights.size(), 1);
    EXPECT_EQ(reader().session().blockHighlights(block), QList<TextRange>{selection});

    launch();
    openFromTheLibrary(epubTitle);
    ASSERT_EQ(reader().state().highlights.size(), 1);
    EXPECT_EQ(reader().session().blockHighlights(block), QList<TextRange>{selection});
}

TEST_F(ReadingEndToEnd, SettingsDarkThemeReachesTheStoreAndClearingHistoryClosesTheReader)
{
    launch();
    importBooks();
    openFromTheLibrary(epubTitle);
    m_application->showSettingsWindow();
    auto* settings = m_application->settingsWindow().findChild<DesktopSettingsView*>();
    ASSERT_NE(settings, nullptr);

    settings->themeButton(AppAppearance::light)->click();
    settle();
    EXPECT_FALSE(reader().isDark());
    EXPECT_FALSE(store()->reading().visibleReaderIsDark());
    settings->themeButton(AppAppearance::dark)->click();
    settle();
    EXPECT_TRUE(window().isDark());
    EXPECT_TRUE(reader().isDark());
    EXPECT_TRUE(store()->reading().visibleReaderIsDark()) << "the reader reports dark to the store";

    // "Clear Reading History", confirmed.
    settings->resetButton()->click();
    settle();
    ASSERT_NE(settings->resetConfirmation(), nullptr);
    settings->confirmReset();
    settle();
    EXPECT_EQ(store()->activeDocument(), nullptr);
    EXPECT_FALSE(store()->showsReader());
    EXPECT_FALSE(player().plan());
    ASSERT_NE(settings->maintenanceAlert(), nullptr);
    EXPECT_TRUE(settings->maintenanceAlert()->isVisible());
    EXPECT_FALSE(settings->maintenanceAlert()->text().isEmpty());
    settings->maintenanceAlert()->close();
    // The theme is the user's preference, kept in the configuration folder.
    launch();
    EXPECT_EQ(store()->appearance(), AppAppearance::dark);
    EXPECT_TRUE(window().isDark());
}

TEST_F(ReadingEndToEnd, PlayThenStopSavesThePositionWhereTheBookOpensAfterReopening)
{
    launch();
    importBooks();
    openFromTheLibrary(pdfTitle);
    EXPECT_EQ(reader().titleLabel()->text(), pdfTitle);
    EXPECT_EQ(reader().authorLabel()->text(), QStringLiteral("Ivo Brandt"));

    store()->reading().togglePlayback();
    ASSERT_TRUE(player().isActive());
    playFor(30);
    const qint64 reached = player().segmentIndex();
    ASSERT_GT(reached, 0);

    // The play button's stop (what holding it does), as assistive technology performs it.
    auto* button = bar().findChild<TransportPlayButton*>();
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(TransportPlayButton::stopActionName);
    settle();
    EXPECT_EQ(player().state(), PlaybackState::stopped);
    const DocumentRecord* record = bookNamed(pdfTitle);
    EXPECT_EQ(record->segmentIndex(), reached);
    const double offset = record->segmentOffset();

    launch();
    DocumentRecord* reopened = bookNamed(pdfTitle);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->segmentIndex(), reached);
    openFromTheLibrary(pdfTitle);
    EXPECT_EQ(player().segmentIndex(), reached);
    EXPECT_NEAR(player().segmentOffset(), offset, 0.5);
    const ReaderBlock* spoken = reader().follow().spokenBlock();
    ASSERT_NE(spoken, nullptr);
    EXPECT_LE(spoken->startSegmentIndex, reached);
    EXPECT_GE(spoken->endSegmentIndex, reached);
    EXPECT_TRUE(reader().page().blockFrames().value(spoken->id).isValid()) << "the page opens there";
}

// The real system voice (espeak-ng) reads here. Its Japanese voice would call every kanji
// "Chinese letter", in English: a Japanese book says plainly that no voice reads it and stays
// silent, while a Mandarin book, whose characters a Mandarin voice reads, plays.
TEST_F(ReadingEndToEnd, ABookNoInstalledVoiceReadsSaysSoOnceAndStaysSilent)
{
    const auto book = [](const QByteArray& title, const QByteArray& language, const QByteArray& paragraph) {
        testing::EPUBTestBook epub;
        epub.add("OEBPS/content.opf",
                 testing::epubPackage(testing::epubItem("c1", "c1.xhtml"), "<itemref idref=\"c1\"/>",
                                      "<dc:title>" + title + "</dc:title><dc:language>" + language + "</dc:language>"));
        QByteArray body;
        for (int repeat = 0; repeat < 6; ++repeat)
            body += "<p>" + paragraph + "</p>";
        epub.add("OEBPS/c1.xhtml", testing::xhtmlDocument(body));
        return epub.build();
    };
    const QString japanesePath = m_books.filePath(QStringLiteral("Kawabe.epub"));
    const QString mandarinPath = m_books.filePath(QStringLiteral("Hebian.epub"));
    ASSERT_TRUE(writeFile(japanesePath,
                          book("Kawabe", "ja", "老人は川に沿ってゆっくり歩いていた。彼は立ち止まって船を眺めた。")));
    ASSERT_TRUE(writeFile(mandarinPath, book("Hebian", "zh-CN", "老人沿着河边慢慢地走着。他停下来看那些船。")));
    launch();
    m_record->realSystemVoices = true;
    store()->imports().importFiles({QUrl::fromLocalFile(japanesePath), QUrl::fromLocalFile(mandarinPath)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isIdle() && store()->documents().size() == 2; }, 30000));

    // Named plainly, without advice to install a voice that is there already.
    const QString noVoice =
        QStringLiteral("The system voice cannot read Japanese text. No Japanese voice is included in this build.");
    const auto bannerTexts = [&] {
        QStringList texts;
        auto* banner = reader().findChild<QWidget*>(QStringLiteral("speechIssueBanner"));
        if (banner && banner->isVisible())
            for (const QLabel* label : banner->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts.append(label->text());
        return texts;
    };

    openFromTheLibrary(QStringLiteral("Kawabe"));
    EXPECT_EQ(player().fallbackNotice(), noVoice);
    m_record->audio->clearLog();
    if (!player().isActive())
        store()->reading().togglePlayback();
    playFor(3);
    EXPECT_NE(player().state(), PlaybackState::playing);
    // Play says the same sentence; the reading checks keep the failure's code.
    EXPECT_EQ(player().errorMessage(), noVoice);
    ASSERT_TRUE(player().lastSpeechFailure());
    EXPECT_EQ(player().lastSpeechFailure()->diagnosticCode(), QStringLiteral("engine.prepare/voice.none"));
    // One banner with one message.
    const QStringList texts = bannerTexts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[0], noVoice);
    EXPECT_TRUE(m_record->audio->log().filter(QStringLiteral("schedule")).isEmpty())
        << m_record->audio->log().join(u'|').toStdString();

    openFromTheLibrary(QStringLiteral("Hebian"));
    EXPECT_NE(player().fallbackNotice(), noVoice);
    EXPECT_FALSE(player().errorMessage());
    store()->reading().togglePlayback();
    // The real voice renders on its own thread: the virtual clock moves on until it is heard.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            playFor(0.25);
            const QList<float>& heard = m_record->audio->heardSamples();
            return std::any_of(heard.cbegin(), heard.cend(), [](float sample) { return std::abs(sample) > 0.01F; });
        },
        30000));
    EXPECT_EQ(player().state(), PlaybackState::playing);
    EXPECT_EQ(player().engineID(), QStringLiteral("apple.system.zh-CN"));
}

} // namespace
} // namespace lumavoce
