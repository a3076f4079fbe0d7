#include "import_store_fixture.h"

namespace lumavoce {
namespace {

using testing::ImportStore;

class ResetDuringImport : public ImportStore { };

// A reset while a batch runs and another waits: both end as cancelled imports whose entries stay
// in the inbox for a retry, and nothing of either reaches the library.
TEST_F(ResetDuringImport, RunningAndQueuedBatchesReportTheCancellation)
{
    const auto running = stageEntry(pickedPDF(QStringLiteral("Running.pdf")));
    const auto queued = stageEntry(pickedPDF(QStringLiteral("Queued.pdf")));
    store().imports().enqueueBatch({itemOf(running)}, store().imports().bookkeeping().generation(), {});
    store().imports().enqueueBatch({itemOf(queued)}, store().imports().bookkeeping().generation(), {});
    ASSERT_TRUE(store().operation().isValid());
    ASSERT_EQ(store().imports().bookkeeping().pendingBatches().size(), 1);

    store().resetReadingHistory();
    ASSERT_TRUE(waitIdle());

    EXPECT_TRUE(store().documents().isEmpty());
    ASSERT_EQ(store().importResults().size(), 2);
    for (const DocumentImportResult& result : store().importResults()) {
        SCOPED_TRACE(result.filename.toStdString());
        EXPECT_EQ(result.error, LibraryImports::cancelledText);
        EXPECT_FALSE(result.documentID);
    }
    EXPECT_EQ(entryState(running.id), QStringLiteral("cancelled"));
    EXPECT_EQ(entryState(queued.id), QStringLiteral("cancelled"));
    EXPECT_FALSE(hasManagedCopy(running.id));
    EXPECT_TRUE(store().imports().bookkeeping().queuedIDs().isEmpty());
    EXPECT_EQ(store().message()->left(22), QStringLiteral("Reading caches and all"));
}

} // namespace
} // namespace lumavoce
