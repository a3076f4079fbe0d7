#include "planning/model/reading_plan_cache.h"

#include "foundation/json_stream.h"
#include "foundation/readable_file.h"
#include "planning/model/reading_plan_json.h"
#include "planning/model/reading_plan_stream.h"
#include "planning/model/reading_plan_writing.h"

namespace lumavoce {

namespace {

ReadingPlanCacheError fileFailure(SafeFileError error)
{
    ReadingPlanCacheError failure;
    failure.kind = ReadingPlanCacheError::Kind::file;
    failure.fileError = std::move(error);
    return failure;
}

ReadingPlanCacheError formatFailure(JsonError error)
{
    ReadingPlanCacheError failure;
    failure.kind = ReadingPlanCacheError::Kind::format;
    failure.formatError = std::move(error);
    return failure;
}

// The cache read a piece at a time straight into the plan, under the rules readFile applies (a
// regular file with one link, within the cap, the size it had when opened), so that only the
// plan is ever held in memory; nothing when any of that fails.
std::optional<ReadingPlan> streamCache(const SafeDirectory& dataFolder, const QUuid& documentID, qint64 maxBytes)
{
    auto file = ReadableFile::open(dataFolder, readingPlanCacheFileName(documentID));
    if (!file)
        return std::nullopt;
    const FileStatus& status = file->status();
    if (status.type != FileType::regular || status.linkCount != 1 || status.size < 0 || status.size > maxBytes)
        return std::nullopt;
    qint64 total = 0;
    JsonStreamReader reader([&](char* into, qsizetype capacity) -> qsizetype {
        auto got = file->read(into, capacity);
        if (!got)
            return -1;
        total += *got;
        return total > status.size ? -1 : qsizetype(*got);
    });
    std::optional<ReadingPlan> plan = streamReadingPlan(reader, status.size);
    if (!plan || total != status.size)
        return std::nullopt;
    return plan;
}

} // namespace

Status<ReadingPlanCacheError> writeReadingPlanCache(const SafeDirectory& dataFolder, const ReadingPlan& plan)
{
    if (auto checked = checkReadingPlanWritable(plan); !checked)
        return fail(formatFailure(checked.error()));
    // Tens of megabytes for a long book: streamed to the file rather than built in memory first.
    auto written = writeFileAtomically(dataFolder, readingPlanCacheFileName(plan.documentID),
                                       [&](const FilePieceWriter& write) { return writeReadingPlan(plan, write); });
    if (!written)
        return fail(fileFailure(written.error()));
    return success();
}

Result<ReadingPlan, ReadingPlanCacheError> readReadingPlanCache(const SafeDirectory& dataFolder,
                                                                const QUuid& documentID, qint64 maxBytes)
{
    if (std::optional<ReadingPlan> plan = streamCache(dataFolder, documentID, maxBytes))
        return std::move(*plan);
    // Whatever the stream did not read as a plan is read again whole, and the coders name what
    // is wrong with it, exactly as for any other record.
    auto contents = dataFolder.readFile(readingPlanCacheFileName(documentID), {.maxBytes = maxBytes});
    if (!contents)
        return fail(fileFailure(contents.error()));
    auto plan = decodeReadingPlan(contents->bytes);
    if (!plan)
        return fail(formatFailure(plan.error()));
    return std::move(*plan);
}

} // namespace lumavoce
