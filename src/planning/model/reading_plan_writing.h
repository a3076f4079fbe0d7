#pragma once

// The reading-plan cache text handed over a piece at a time as it is made: the cache of a long
// book is tens of megabytes, written to its file without ever being held whole.

#include "foundation/json.h"
#include "foundation/result.h"
#include "foundation/safe_file_pieces.h"
#include "planning/model/reading_plan.h"

namespace lumavoce {

// Fails as encodeReadingPlan does when a number of the plan cannot be written.
Status<JsonError> checkReadingPlanWritable(const ReadingPlan& plan);
// The bytes of encodeReadingPlan handed to `write` a piece at a time (a few hundred kilobytes
// held at once), for a plan that checkReadingPlanWritable accepts; stops at and returns the
// first failure of `write`.
Status<SafeFileError> writeReadingPlan(const ReadingPlan& plan, const FilePieceWriter& write);

} // namespace lumavoce
