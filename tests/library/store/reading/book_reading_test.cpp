/*
 * Tests how a book is opened, tracked and closed, with the store replaced by a host that only
 * remembers what it is told. The fixture opens a real model context on a temporary folder, builds
 * a real player on a virtual clock and hands both, with the host, to the object under test. Each
 * test adds a record, drives the reading object and then reads the outcome from the host's fields,
 * the record and the reading object itself.
 */
#include "library/store/reading/book_reading.h"

#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "library/model/model_context.h"
#include "library/store/packs/language_packs.h"
#include "platform/audio/virtual_audio_output.h"
#include "platform/clock/virtual_clock.h"
#include "platform/nowplaying/now_playing_sink.h"
#include "platform/nowplaying/remote_command_source.h"
#include "platform/power/power_state.h"
#include "platform/power/sleep_monitor.h"
#include "playback/continuous_player.h"
#include "support/run_task.h"
#include "support/speech/scripted_tts_engine.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The store's side, as reading sees it: the list of books, the shared flags and message, the
// store's one task and how often the import queue was asked to go on.
class RecordingHost final : public ReadingHost {
public:
    QString root;
    QList<DocumentRecord*> books;
    bool importing = false;
    std::optional<QString> text;
    bool showsReader = false;
    StoreOperation operation;
    int queueRuns = 0;

    const QList<DocumentRecord*>& documents() const override { return books; }
    // Succeeds without touching `books`, so whoever adds a record has to append it to the list as
    // well.
    Status<ModelStoreError> reloadDocuments() override { return success(); }
    bool isImporting() const override { return importing; }
    void setIsImporting(bool value) override { importing = value; }
    void setMessage(const std::optional<QString>& value) override { text = value; }
    void setShowsReader(bool value) override { showsReader = value; }
    AppAppearance appearance() const override { return AppAppearance::system; }
    ManagedDocument managedFileURL(const DocumentRecord& record) const override
    {
        ManagedDocument document;
        document.id = record.id();
        document.displayName = record.displayName();
        // The path is built from the record's id alone and nobody checks that a file lies there,
        // so a record without a copy still gets a URL.
        document.localURL = QUrl::fromLocalFile(root + QStringLiteral("/Documents/")
                                                + record.id().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
        return document;
    }
    StoreOperation& runningOperation() override { return operation; }
    // Only counts. `importing` keeps its value, so a test can see the state in which the queue was
    // asked to go on.
    void runNextImportBatch() override { ++queueRuns; }
};

// No neural voice and no packs: the system voice reads everything.
class Services final : public ReadingServices, public PackServices {
public:
    explicit Services(VirtualClock& clock)
        : m_clock(clock)
    {
    }
    TTSEngineRef englishEngine() override { return nullptr; }
    bool englishVoiceInstalled() override { return false; }
    TTSEngineRef systemEngine(const QString&) override
    {
        // The language is ignored; each call makes a fresh engine under the same identifier, on
        // the clock the player also runs on.
        return std::make_shared<ScriptedTTSEngine>(m_clock, QStringLiteral("apple.system"));
    }
    QCoro::Task<bool> systemVoiceReads(QString) override { co_return true; }
    QCoro::Task<void> dropPackVoice(QString, bool) override { co_return; }

private:
    VirtualClock& m_clock;
};

class Reading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The canonical form has symbolic links resolved, so paths built from the root stay the
        // same even where the temporary folder is reached through a link.
        m_host.root = QFileInfo(m_dir.path()).canonicalFilePath();
        auto context = ModelContext::open(m_host.root);
        ASSERT_TRUE(context.hasValue());
        m_context = std::move(*context);

        PlayerServices services;
        services.clock = m_clock;
        services.audio = std::make_shared<VirtualAudioOutput>(*m_clock);
        services.power = std::make_shared<FakePowerState>();
        services.sleep = std::make_shared<FakeSleepMonitor>();
        services.nowPlaying = std::make_shared<FakeNowPlayingSink>();
        services.remoteCommands = std::make_shared<FakeRemoteCommandSource>();
        // The player is made before the reading object, which is given a reference to it below.
        // The two nulls mean no fallback engine and no start cue.
        m_player = std::make_unique<ContinuousPlayer>(m_services.systemEngine({}), nullptr, nullptr, services);

        m_reading = std::make_unique<BookReading>(m_host, m_services,
                                                  BookReading::Parts{*m_context, *m_player, m_packs, m_extractor,
                                                                     m_builder, m_authors, m_highlights, nullptr,
                                                                     m_host.root, nullptr, false});
        m_reading->installPlayerCallbacks();
    }

    // A library record whose managed copy was never written.
    DocumentRecord* addRecord()
    {
        auto inserted = m_context->insert(std::make_unique<DocumentRecord>(
            QUuid::createUuid(), QStringLiteral("Book"), QStringLiteral("/originals/book.pdf"),
            QDateTime::currentDateTimeUtc().addDays(-1), 1000));
        // EXPECT does not leave the function, so a failed insert still needs the null return
        // below; the tests check for it with ASSERT_NE.
        EXPECT_TRUE(inserted.hasValue());
        EXPECT_TRUE(m_context->save().hasValue());
        if (!inserted)
            return nullptr;
        m_host.books.append(*inserted);
        return *inserted;
    }

    // Declared first and so destroyed last: the folder is removed only after the model context
    // opened in it is gone.
    QTemporaryDir m_dir;
    RecordingHost m_host;
    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    // Has to stay below `m_clock`: members are initialised in declaration order and this
    // initialiser dereferences the clock.
    Services m_services{*m_clock};
    LanguagePacks m_packs{m_services};
    DocumentExtractor m_extractor{std::make_shared<PDFExtractor>(), EPUBPublicationSource()};
    DocumentAuthorMetadata m_authors{EPUBPackageMetadataSource()};
    PresentationBuilderService m_builder;
    HighlightStoreService m_highlights;
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<ContinuousPlayer> m_player;
    // Declared last so that it is destroyed first, while the context, player, services and host it
    // was built with still exist.
    std::unique_ptr<BookReading> m_reading;
};

// The record's managed copy does not exist, so the opening starts and then ends on its error path.
// The host has to be left with a message, a free task and one request to the queue, and neither
// the reader nor the player may have taken up the book.
TEST_F(Reading, AnOpeningThatFailsTellsWhyFreesTheStoresTaskAndLetsTheQueueGoOn)
{
    DocumentRecord* record = addRecord();
    ASSERT_NE(record, nullptr);

    m_reading->preparePlayback(record, true);

    // The opening ends asynchronously. The queue request serves as the sign that it is over, so
    // the checks below must come after this wait.
    ASSERT_TRUE(testing::spinUntil([&] { return m_host.queueRuns > 0; }));
    EXPECT_EQ(m_host.queueRuns, 1);
    EXPECT_TRUE(m_host.text.has_value() && !m_host.text->isEmpty()) << "a missing copy is reported";
    EXPECT_FALSE(m_host.operation.isValid()) << "the ended opening holds the store's task no longer";
    EXPECT_TRUE(m_host.importing) << "lowering the busy flag is the queue's job";
    EXPECT_EQ(m_reading->activeDocument(), nullptr);
    EXPECT_FALSE(m_host.showsReader);
    EXPECT_FALSE(m_player->plan().has_value());

    // Busy: a further request is ignored and asks nothing of the queue.
    m_host.text.reset();
    // The flag is still raised because the host's queue only counts. Clearing the message first
    // shows that the ignored request writes none of its own.
    m_reading->preparePlayback(record, true);
    EXPECT_EQ(m_host.queueRuns, 1);
    EXPECT_FALSE(m_host.text.has_value());
}

// Saving is throttled, recording is not: the record takes each reported segment at once, while the
// time of the last save moves only after two seconds. The times in the table count from `start`.
TEST_F(Reading, PositionReportsSaveAtMostOnceEveryTwoSecondsOfThePlayersClock)
{
    DocumentRecord* record = addRecord();
    ASSERT_NE(record, nullptr);

    m_reading->recordPlaybackPosition(3, 0.5);
    EXPECT_FALSE(m_reading->lastSave()) << "nothing is saved without an open book";

    m_reading->setActiveDocument(record);
    const double start = m_clock->continuousNow();
    struct Report {
        double after;
        qint64 segment;
        double savedAt;
    };
    // The first report saves; later ones save once the interval since the last save has passed.
    const Report reports[] = {{0.0, 1, 0.0}, {1.5, 2, 0.0}, {2.0, 3, 2.0}, {3.5, 4, 2.0}, {4.0, 5, 4.0}};
    double now = 0;
    for (const Report& report : reports) {
        // The table holds absolute times and the clock takes steps, so the difference is advanced:
        // 0, 1.5, 0.5, 1.5 and 0.5 seconds.
        m_clock->advance(report.after - now);
        now = report.after;
        m_reading->recordPlaybackPosition(report.segment, 0.25);
        EXPECT_EQ(record->segmentIndex(), report.segment) << "every report reaches the record";
        ASSERT_TRUE(m_reading->lastSave());
        EXPECT_DOUBLE_EQ(*m_reading->lastSave() - start, report.savedAt) << "after " << report.after << " s";
    }

    // A save made by the store itself starts the interval again.
    m_clock->advance(1.0);
    // The clock stands at 5.0 here. The report at 6.5 comes only 1.5 seconds later and must not
    // save; measured from the save at 4.0 it would be 2.5 seconds late and would.
    m_reading->positionSaved();
    m_clock->advance(1.5);
    m_reading->recordPlaybackPosition(6, 0);
    EXPECT_DOUBLE_EQ(*m_reading->lastSave() - start, 5.0);
}

TEST_F(Reading, ClosingTheBookHidesTheReaderAndForgetsTheBookAndItsPresentation)
{
    DocumentRecord* record = addRecord();
    ASSERT_NE(record, nullptr);
    m_reading->setActiveDocument(record);
    m_reading->setReaderPresentation(std::make_shared<const ReaderPresentation>());
    m_host.showsReader = true;
    int changes = 0;
    // Connected after the book and presentation were set, so only the closing is counted. Both
    // signals raise the same counter, hence the expected sum of two.
    QObject::connect(m_reading.get(), &BookReading::activeDocumentChanged, [&] { ++changes; });
    QObject::connect(m_reading.get(), &BookReading::readerPresentationChanged, [&] { ++changes; });

    m_reading->closeActiveDocument();

    EXPECT_EQ(m_reading->activeDocument(), nullptr);
    EXPECT_EQ(m_reading->readerPresentation(), nullptr);
    EXPECT_FALSE(m_host.showsReader);
    EXPECT_EQ(changes, 2);
    m_reading->closeActiveDocument();
    EXPECT_EQ(changes, 2) << "closing again changes nothing";
}

} // namespace
} // namespace lumavoce
