/*
 * Gives each test its own folders for picked files and store data, and a store whose services
 * write to the shared m_record. A test makes a source file, hands it in or stages it, calls
 * waitIdle and then uses the has... helpers and entryState. These look at the disk and not at the
 * store's memory, so they show what a restart would find.
 */
#pragma once

// A real store on a temporary data folder, with the real inbox and importer, small PDF and EPUB
// sources, and helpers that look at what an import left behind.

#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_layout.h"
#include "library/inbox/inbox_maintenance.h"
#include "library/store/app_store.h"
#include "planning/model/reading_plan_json.h"
#include "reader/builder/pdf_layout_cache.h"
#include "recording_store_services.h"
#include "support/epub/epub_test_book.h"
#include "support/pdf/pdf_test_writer.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace lumavoce::testing {

class ImportStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Resolves symbolic links, so paths built from it are in canonical form. Qt returns an
        // empty string for a path that does not exist, which is why the folder is checked first.
        m_base = QFileInfo(m_dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(m_base + QStringLiteral("/picked")));
        ASSERT_TRUE(QDir().mkpath(m_base + QStringLiteral("/data")));
        m_store = openStore();
        ASSERT_TRUE(m_store);
    }

    void TearDown() override
    {
        // Nothing may still run against the store when it goes.
        if (m_store) {
            // GoogleTest runs TearDown even when SetUp failed, so there may be no store to wait
            // for.
            EXPECT_TRUE(waitIdle());
        }
    }

    std::unique_ptr<AppStore> openStore(AppStoreOptions options = {})
    {
        // Replaces any root the caller set, so a store opened again in the same test finds the
        // same data.
        options.root = m_base + QStringLiteral("/data");
        // The services share m_record with the fixture, so steps and injected failures carry over
        // to a store opened later.
        auto store = AppStore::open(std::make_unique<RecordingStoreServices>(m_record), std::move(options));
        EXPECT_TRUE(store.hasValue());
        // Returns null after reporting the failure, so callers have to assert the result before
        // they use store().
        return store ? std::move(*store) : nullptr;
    }

    AppStore& store() { return *m_store; }

    static QByteArray pdfBytes(const QString& title, std::optional<QString> author = std::nullopt)
    {
        PDFTestDocument document;
        // The title is only the first line of text on the page; it is not set as a document
        // property, unlike the author below.
        document.pages.push_back(pageWithLines({title, QStringLiteral("The river ran quietly past the old mill."),
                                                QStringLiteral("Evening came and the lamps were lit one by one.")}));
        document.author = std::move(author);
        return document.build();
    }

    static QByteArray epubBytes()
    {
        return simpleEPUB("<h1>Tarnel</h1><p>The river ran quietly past the old mill.</p>");
    }

    // A file among the picked ones.
    QUrl picked(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_base + QStringLiteral("/picked/") + name;
        QFile file(path);
        // Truncates, so a name can be used again in one test. The file is closed when it goes out
        // of scope, before the caller can use the URL.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    QUrl pickedPDF(const QString& name, std::optional<QString> author = std::nullopt)
    {
        // The file name is also the page's first line, so PDFs with different names differ in
        // content.
        return picked(name, pdfBytes(name, std::move(author)));
    }

    // Stages a file straight into the store's inbox, as an earlier run would have left it.
    IncomingDocumentInbox::Entry stageEntry(const QUrl& url)
    {
        auto entry = inbox::accept(store().imports().localInbox(), url);
        EXPECT_TRUE(entry.hasValue());
        // An empty entry lets the test go on after the failure has been reported; its identifier
        // matches nothing that was staged.
        return entry ? *entry : IncomingDocumentInbox::Entry{};
    }
    ImportItem itemOf(const IncomingDocumentInbox::Entry& entry)
    {
        return ImportItem{store().imports().localInbox(), entry};
    }

    // Stages a file and records a failure text on its entry.
    IncomingDocumentInbox::Entry failedEntry(const QUrl& url, const QString& text)
    {
        IncomingDocumentInbox::Entry entry = stageEntry(url);
        EXPECT_TRUE(inbox::recordFailure(inboxRoot(), entry.id, text).hasValue());
        // recordFailure is given only the folder and the identifier, so this copy of the entry has
        // to be brought into line by hand.
        entry.lastError = text;
        return entry;
    }

    // Twenty imports at once take longer than the usual bound in the sanitizer build.
    bool waitIdle()
    {
        return spinUntil(
            [&] {
                // The three conditions must hold at the same moment: no import running, no
                // operation held and no file still being staged.
                return !store().isImporting() && !store().operation().isValid()
                    && store().imports().bookkeeping().stagingCount() == 0;
            },
            std::chrono::seconds(60));
    }

    QString dataRoot() const { return m_store->root(); }
    QString inboxRoot() const { return m_store->imports().localInbox().directory; }

    bool hasManagedCopy(const QUuid& id) const
    {
        // Uses the same lower-case, brace-free name as the record's filePath. Either extension
        // counts, so the check serves PDF and EPUB books alike.
        const QString stem = dataRoot() + QStringLiteral("/Documents/") + id.toString(QUuid::WithoutBraces).toLower();
        return QFileInfo::exists(stem + QStringLiteral(".pdf")) || QFileInfo::exists(stem + QStringLiteral(".epub"));
    }
    bool hasPlanFile(const QUuid& id) const
    {
        // Plan and layout files lie directly in the data folder, not in Documents beside the copy.
        return QFileInfo::exists(dataRoot() + u'/' + readingPlanCacheFileName(id));
    }
    bool hasLayoutFile(const QUuid& id) const
    {
        return QFileInfo::exists(dataRoot() + u'/' + pdfLayoutCacheFileName(id));
    }
    // "pending", "failed: <text>", "cancelled" or "none".
    QString entryState(const QUuid& id) const
    {
        // The marker has to be checked first, because the scan below still lists a cancelled entry
        // and would report it as pending or failed.
        if (QFileInfo::exists(inboxRoot() + u'/' + inbox::cancelledEntryName(id)))
            return QStringLiteral("cancelled");
        auto entries = inbox::pendingEntries(inboxRoot(), true);
        EXPECT_TRUE(entries.hasValue());
        if (!entries)
            return QStringLiteral("unreadable");
        // A recorded error text is what separates a failed entry from a pending one.
        for (const IncomingDocumentInbox::Entry& entry : std::as_const(*entries))
            if (entry.id == id)
                return entry.lastError ? QStringLiteral("failed: ") + *entry.lastError : QStringLiteral("pending");
        return QStringLiteral("none");
    }
    // Whether the library file holds the record, read afresh from disk.
    bool hasStoredRecord(const QUuid& id) const
    {
        // Opens a context of its own, so a record that the store holds but has not saved does not
        // count.
        auto context = ModelContext::open(dataRoot());
        EXPECT_TRUE(context.hasValue());
        if (!context)
            return false;
        auto records = (*context)->fetchAll();
        return records && std::any_of(records->cbegin(), records->cend(), [&](const DocumentRecord* record) {
                   return record->id() == id;
               });
    }

    // Members are destroyed in reverse order, so the store goes first and the temporary folder is
    // removed last, when nothing uses it any more.
    QTemporaryDir m_dir;
    QString m_base;
    std::shared_ptr<ServiceRecord> m_record = std::make_shared<ServiceRecord>();
    std::unique_ptr<AppStore> m_store;
};

} // namespace lumavoce::testing
