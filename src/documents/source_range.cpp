/*
 * Checks and hashes text ranges without ever forming a sum that could overflow.
 */
#include "documents/source_range.h"

#include <limits>

namespace lumavoce {

bool SourceRange::isValid() const
{
    // With location 5, the length may reach the 64-bit maximum less 5.
    return location >= 0 && length >= 0 && length <= std::numeric_limits<qint64>::max() - location;
}

bool SourceRange::fitsWithin(qint64 textLength) const
{
    return isValid() && location <= textLength && length <= textLength - location;
}

size_t qHash(const SourceRange& range, size_t seed) noexcept
{
    return qHashMulti(seed, range.location, range.length);
}

} // namespace lumavoce
