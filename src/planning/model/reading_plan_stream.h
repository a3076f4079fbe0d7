#pragma once

// The reading-plan cache decoded straight from a JsonStreamReader into the plan's own values, with
// no JSON tree for the segments: the same plan that the coders of reading_plan_json.h read from
// the same text. Where the text is anything the fast reading is not sure of (not JSON, a shape
// the coders refuse, a duplicate or escaped key, an unusual number), it gives nothing, and the
// caller hands the bytes to the coders, which decide and name the error.

#include "foundation/json_stream.h"
#include "planning/model/reading_plan.h"

#include <optional>

namespace lumavoce {

// Reads one whole document (nothing but white space may follow the plan) of about
// `documentBytes`, which sizes the blocks its texts are kept in.
std::optional<ReadingPlan> streamReadingPlan(JsonStreamReader& reader, qint64 documentBytes);

} // namespace lumavoce
