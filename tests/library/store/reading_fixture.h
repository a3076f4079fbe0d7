#pragma once

// A real store on a temporary data folder for the reading tests: books made from test PDFs and
// EPUBs, their records in the model store, and a player on the virtual clock with scripted
// engines.

#include "library/store/app_store.h"

#include "recording_store_services.h"
#include "support/run_task.h"

#include "support/pdf/pdf_test_writer.h"
#include "planning/model/reading_plan_json.h"
#include "playback/continuous_player.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace lumavoce::testing {

class ReadingStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/data");
        ASSERT_TRUE(QDir().mkpath(m_root));
        reopen();
    }

    void TearDown() override { settle(); }

    void reopen()
    {
        m_store.reset();
        AppStoreOptions options;
        options.root = m_root;
        options.preferenceDefaults = m_preferences;
        auto opened = AppStore::open(std::make_unique<RecordingStoreServices>(m_record), std::move(options));
        ASSERT_TRUE(opened.hasValue());
        m_store = std::move(*opened);
    }

    AppStore& store() { return *m_store; }
    ContinuousPlayer& player() { return m_store->player(); }
    VirtualClock& clock() { return *m_record->clock; }

    // A library record of a book whose original was `fileName` (its extension decides the kind).
    DocumentRecord* addRecord(const QString& displayName, const QString& fileName = QStringLiteral("book.pdf"))
    {
        auto inserted = m_store->context().insert(
            std::make_unique<DocumentRecord>(QUuid::createUuid(), displayName, QStringLiteral("/originals/") + fileName,
                                             QDateTime::currentDateTimeUtc().addDays(-1), 1000));
        EXPECT_TRUE(inserted.hasValue());
        EXPECT_TRUE(m_store->context().save().hasValue());
        EXPECT_TRUE(m_store->reloadDocuments().hasValue());
        return inserted ? *inserted : nullptr;
    }

    QString managedPath(const DocumentRecord& record) const
    {
        return m_store->managedFileURL(record).localURL.toLocalFile();
    }
    QString cachePath(const DocumentRecord& record) const
    {
        return m_root + u'/' + readingPlanCacheFileName(record.id());
    }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A PDF of `pages` pages, each holding `linesPerPage` English sentences.
    static QByteArray englishPDF(int pages, int linesPerPage = 4)
    {
        PDFTestDocument document;
        for (int page = 0; page < pages; ++page) {
            std::vector<QString> lines;
            for (int line = 0; line < linesPerPage; ++line)
                lines.push_back(QStringLiteral("Page %1 line %2 tells a short story about the quiet harbour town.")
                                    .arg(page + 1)
                                    .arg(line + 1));
            document.pages.push_back(pageWithLines(lines));
        }
        document.language = QByteArray("(en-US)");
        return document.build();
    }

    // A record with its managed PDF copy.
    DocumentRecord* addPDFBook(const QString& displayName, int pages = 3)
    {
        DocumentRecord* record = addRecord(displayName);
        EXPECT_TRUE(writeFile(managedPath(*record), englishPDF(pages)));
        return record;
    }

    // Runs the open of `record` to its end.
    void open(DocumentRecord* record, bool autoplay = false, bool forceReload = false)
    {
        m_store->reading().preparePlayback(record, autoplay, forceReload);
        waitForOpen();
    }
    void waitForOpen()
    {
        ASSERT_TRUE(spinUntil([&] { return !m_store->isImporting() && !m_store->operation().isValid(); }));
    }

    // Lets queued events and finished waits run without moving virtual time.
    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            VirtualClock::settle();
    }

    // Every save of the model store fails until `restoreSpace` (a full disk): the database may
    // not grow and a bulky change waits to be saved.
    void fillDatabase()
    {
        QSqlQuery pragma(QSqlDatabase::database(m_store->context().connectionName()));
        ASSERT_TRUE(pragma.exec(QStringLiteral("PRAGMA page_count")) && pragma.next());
        const int pages = pragma.value(0).toInt();
        ASSERT_TRUE(pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        for (int number = 0; number < 50; ++number) {
            auto bulky = std::make_unique<DocumentRecord>(QUuid::createUuid(), QString(400, QLatin1Char('x')),
                                                          QStringLiteral("/originals/bulky.pdf"),
                                                          QDateTime::currentDateTimeUtc(), 1);
            bulky->setAuthor(QString(400, QLatin1Char('a')));
            ASSERT_TRUE(m_store->context().insert(std::move(bulky)).hasValue());
        }
    }
    void restoreSpace()
    {
        QSqlQuery pragma(QSqlDatabase::database(m_store->context().connectionName()));
        ASSERT_TRUE(pragma.exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
    }

    QTemporaryDir m_dir;
    QString m_root;
    std::shared_ptr<InMemoryPreferenceStore> m_preferences = std::make_shared<InMemoryPreferenceStore>();
    std::shared_ptr<ServiceRecord> m_record = std::make_shared<ServiceRecord>();
    std::unique_ptr<AppStore> m_store;
};

// A plan of `count` segments, two to a page, each 40 units long at location 50 * (i % 2).
inline ReadingPlan planOf(const QUuid& documentID, qint64 count)
{
    ReadingPlan plan;
    plan.documentID = documentID;
    for (qint64 i = 0; i < count; ++i) {
        ReadingSegment segment;
        segment.id = QStringLiteral("s%1").arg(i);
        segment.documentID = documentID;
        segment.pageRange = {i / 2, i / 2};
        segment.sourceRange = {50 * (i % 2), 40};
        segment.spokenText = QStringLiteral("Segment number %1 is read aloud here.").arg(i);
        plan.segments.append(segment);
    }
    return plan;
}

} // namespace lumavoce::testing
