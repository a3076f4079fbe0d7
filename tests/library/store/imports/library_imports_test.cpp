/*
 * Drives the batch queue of LibraryImports against a recording host, with a real model context and
 * inbox in a temporary folder. A batch carries the generation it was queued under; once that
 * number is raised, its items are reported as cancelled and stay in the inbox under their
 * cancelled names. The host's operation is the one slot a batch needs to run: while it is taken,
 * batches stay pending until runNextBatch() is called with the slot free.
 */
#include "library/store/imports/library_imports.h"

#include "documents/extraction/document_author_metadata.h"
#include "documents/extraction/document_extractor.h"
#include "library/import/document_importer.h"
#include "library/inbox/inbox_adding.h"
#include "library/inbox/inbox_layout.h"
#include "library/model/model_context.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumavoce {
namespace {

// The store's side, as the imports see it: a list of books and the shared busy flag and message.
class RecordingHost final : public ImportsHost {
public:
    QList<DocumentRecord*> books;
    bool importing = false;
    std::optional<QString> text;
    // The slot for the one running task. A test fills it to make the store look busy, and reads
    // isValid() to learn whether a batch has started or let go.
    StoreOperation operation;

    const QList<DocumentRecord*>& documents() const override { return books; }
    // Reports success and leaves books as the test set them.
    Status<ModelStoreError> reloadDocuments() override { return success(); }
    bool isImporting() const override { return importing; }
    void setIsImporting(bool value) override { importing = value; }
    const std::optional<QString>& message() const override { return text; }
    void setMessage(const std::optional<QString>& value) override { text = value; }
    void removeDocument(DocumentRecord*) override { }
    ManagedDocument managedFileURL(const DocumentRecord&) const override { return {}; }
    // Handed out by reference, so that the imports start and clear the very operation the tests
    // look at.
    StoreOperation& runningOperation() override { return operation; }
};

class Importer final : public DocumentImporterService {
public:
    explicit Importer(const QString& folder)
        : m_importer(folder, 1 << 20)
    {
    }
    DocumentImporter& documentImporter() override { return m_importer; }

private:
    DocumentImporter m_importer;
};

class Imports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Resolves symbolic links once, so that the paths built from the root below all share one
        // spelling, even where the temporary folder is reached through a link.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        auto context = ModelContext::open(m_root);
        ASSERT_TRUE(context.hasValue());
        // Has to come before the parts are put together, because they are given *m_context.
        m_context = std::move(*context);
        m_imports = std::make_unique<LibraryImports>(
            m_host, m_services,
            LibraryImports::Parts{*m_context,
                                  m_extractor,
                                  m_authors,
                                  m_builder,
                                  nullptr,
                                  m_root,
                                  std::make_unique<Importer>(m_root + QStringLiteral("/Documents")),
                                  IncomingDocumentInbox{m_root + QStringLiteral("/ImportInbox")},
                                  std::nullopt,
                                  std::nullopt,
                                  {},
                                  {}});
    }

    // A file staged into the inbox, as a picked file would be.
    ImportItem staged(const QString& name)
    {
        const QString path = m_root + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // A header and an end marker without pages are enough, since the tests using this expect a
        // cancelled item and not an added book.
        file.write("%PDF-1.4\n%%EOF\n");
        file.close();
        auto entry = inbox::accept(m_imports->localInbox(), QUrl::fromLocalFile(path));
        EXPECT_TRUE(entry.hasValue());
        // An entry that was not accepted is reported by the expectation above; the empty entry
        // only avoids reading a value that is not there.
        return ImportItem{m_imports->localInbox(), entry ? *entry : IncomingDocumentInbox::Entry{}};
    }
    bool cancelledInInbox(const ImportItem& item) const
    {
        return QFileInfo::exists(m_imports->localInbox().directory + u'/' + inbox::cancelledEntryName(item.entry.id));
    }
    // One line per result in order, such as "a.pdf: added" without an error, or the file name
    // followed by the error text.
    QStringList resultTexts() const
    {
        QStringList texts;
        for (const DocumentImportResult& result : m_imports->results())
            texts.append(result.filename + QStringLiteral(": ") + result.error.value_or(QStringLiteral("added")));
        return texts;
    }

    // Declared before everything that works inside it, so it is destroyed last and the folder
    // outlives the open context.
    QTemporaryDir m_dir;
    QString m_root;
    std::unique_ptr<ModelContext> m_context;
    DocumentExtractor m_extractor{std::make_shared<PDFExtractor>(), EPUBPublicationSource()};
    DocumentAuthorMetadata m_authors{EPUBPackageMetadataSource()};
    PresentationBuilderService m_builder;
    ImportServices m_services;
    RecordingHost m_host;
    // Declared last and so destroyed first, while the host, services and context it was given
    // still exist.
    std::unique_ptr<LibraryImports> m_imports;
};

TEST_F(Imports, ABatchOfAnEndedGenerationIsReportedCancelledAndKeptInTheInbox)
{
    // Read before the raise below, so the batch arrives with a number that is already out of date.
    const qint64 generation = m_imports->bookkeeping().generation();
    const QList<ImportItem> items = {staged(QStringLiteral("a.pdf")), staged(QStringLiteral("b.pdf"))};
    m_imports->bookkeeping().raiseGeneration();
    // Set by hand, so that the last expectation shows enqueueBatch() clearing the flag and not
    // merely finding it unset.
    m_host.importing = true;

    m_imports->enqueueBatch(items, generation, {});

    const QString cancelled = QStringLiteral(": ") + LibraryImports::cancelledText;
    EXPECT_EQ(resultTexts(), (QStringList{"a.pdf" + cancelled, "b.pdf" + cancelled}));
    for (const ImportItem& item : items) {
        EXPECT_TRUE(cancelledInInbox(item)) << item.entry.filename.toStdString();
        EXPECT_FALSE(m_imports->bookkeeping().isQueued(item.entry.id));
    }
    EXPECT_TRUE(m_imports->bookkeeping().pendingBatches().isEmpty());
    EXPECT_FALSE(m_host.operation.isValid()) << "nothing ran";
    EXPECT_FALSE(m_host.importing) << "nothing is left to do";
}

TEST_F(Imports, ABatchWaitsWhileAnotherTaskHoldsTheStoresTaskAndRunsWhenAskedAfterwards)
{
    // Another task (an opening, say) holds the store's one task.
    m_host.operation = ImportsHost::StoreOperation::start(
        [](CancellationToken) -> QCoro::Task<Status<CancellationError>> { co_return success(); });
    const ImportItem item = staged(QStringLiteral("c.pdf"));
    m_imports->enqueueBatch({item}, m_imports->bookkeeping().generation(), {});
    EXPECT_EQ(m_imports->bookkeeping().pendingBatches().size(), 1);
    EXPECT_TRUE(m_imports->bookkeeping().isQueued(item.entry.id));

    // That task ends and hands on; a reset has meanwhile ended the batch's generation.
    m_host.operation = {};
    // This host does not start waiting batches when its operation is cleared, so the test asks for
    // the next one itself.
    m_imports->runNextBatch();
    EXPECT_TRUE(m_imports->bookkeeping().pendingBatches().isEmpty());
    ASSERT_TRUE(m_host.operation.isValid()) << "the batch holds the store's task";
    EXPECT_TRUE(m_host.importing);
    // The batch already holds the operation here. The generation ends between its start and its
    // work, whereas in the test above it ended before the batch was queued.
    m_imports->bookkeeping().raiseGeneration();

    ASSERT_TRUE(testing::spinUntil([&] { return !m_host.operation.isValid(); })) << "the batch lets go when it ends";
    EXPECT_EQ(resultTexts(), QStringList{"c.pdf: " + LibraryImports::cancelledText});
    EXPECT_TRUE(cancelledInInbox(item));
    EXPECT_FALSE(m_host.importing);
    EXPECT_EQ(m_imports->progress(), std::nullopt);
}

} // namespace
} // namespace lumavoce
