#include "planning/model/reading_plan_cache.h"

#include "planning/model/reading_plan_json.h"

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

} // namespace

Status<ReadingPlanCacheError> writeReadingPlanCache(const SafeDirectory& dataFolder, const ReadingPlan& plan)
{
    auto bytes = encodeReadingPlan(plan);
    if (!bytes)
        return fail(formatFailure(bytes.error()));
    auto written = dataFolder.writeFileAtomically(readingPlanCacheFileName(plan.documentID), *bytes);
    if (!written)
        return fail(fileFailure(written.error()));
    return success();
}

Result<ReadingPlan, ReadingPlanCacheError> readReadingPlanCache(const SafeDirectory& dataFolder,
                                                                const QUuid& documentID, qint64 maxBytes)
{
    auto contents = dataFolder.readFile(readingPlanCacheFileName(documentID), {.maxBytes = maxBytes});
    if (!contents)
        return fail(fileFailure(contents.error()));
    auto plan = decodeReadingPlan(contents->bytes);
    if (!plan)
        return fail(formatFailure(plan.error()));
    return std::move(*plan);
}

} // namespace lumavoce
