#pragma once

// Short constructors for the Mandarin front end's errors, and the failure every operation that
// honours cancellation reports.

#include "foundation/cancellation.h"
#include "speech/mandarin/mandarin_frontend.h"

#include <variant>

namespace lumavoce {

using MandarinFrontendFailure = std::variant<MandarinFrontendError, CancellationError>;

namespace mandarin {

inline MandarinFrontendError frontendError(MandarinFrontendError::Kind kind)
{
    return MandarinFrontendError{kind, {}, 0, 0};
}

inline MandarinFrontendError invalidResource()
{
    return frontendError(MandarinFrontendError::Kind::invalidResource);
}

// The offset into the caller's text (UTF-16) is carried as `count`, the text found there as
// `detail`.
inline MandarinFrontendError errorAt(MandarinFrontendError::Kind kind, qsizetype offset, const QString& found)
{
    return MandarinFrontendError{kind, found, offset, 0};
}

inline MandarinFrontendError phonemeLimitExceeded(qsizetype actual, qsizetype limit)
{
    return MandarinFrontendError{MandarinFrontendError::Kind::phonemeLimitExceeded, {}, actual, limit};
}

} // namespace mandarin
} // namespace lumavoce
