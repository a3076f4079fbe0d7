#pragma once

// The reading-plan cache file, directly in the data folder (not in "Documents" with the managed
// copies): written atomically (a temporary file, synchronised, renamed over the old one), read
// through one descriptor with a size cap. Blocking: call on a serial worker.

#include "foundation/json.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"
#include "planning/model/reading_plan.h"

#include <QUuid>

namespace lumavoce {

// Large enough for the plan of any book the importer accepts.
inline constexpr qint64 readingPlanCacheByteLimit = qint64(1) << 30;

struct ReadingPlanCacheError {
    enum class Kind {
        file,   // the file could not be read or written (fileError)
        format, // the bytes are no plan, or the plan cannot be written as JSON (formatError)
    };

    Kind kind = Kind::file;
    SafeFileError fileError;
    JsonError formatError;

    QString message() const { return kind == Kind::file ? fileError.message() : formatError.message(); }
    bool operator==(const ReadingPlanCacheError&) const = default;
};

// Writes readingPlanCacheFileName(plan.documentID) in `dataFolder`.
Status<ReadingPlanCacheError> writeReadingPlanCache(const SafeDirectory& dataFolder, const ReadingPlan& plan);

// Reads and decodes the cache of a document; the plan still needs validating before use.
Result<ReadingPlan, ReadingPlanCacheError> readReadingPlanCache(const SafeDirectory& dataFolder,
                                                                const QUuid& documentID,
                                                                qint64 maxBytes = readingPlanCacheByteLimit);

} // namespace lumavoce
