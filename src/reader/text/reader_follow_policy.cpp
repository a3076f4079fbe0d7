/*
 * Sets and tests a deadline for hiding the playback bar, and separately judges from geometry alone
 * whether the spoken line needs scrolling.
 */
#include "reader/text/reader_follow_policy.h"

#include <algorithm>
#include <cmath>

namespace lumavoce {

void ReaderChromePolicy::noteActivity(const QDateTime& now, bool isPlaying)
{
    if (isPlaying)
        hideAfter = now.addMSecs(hideDelayMilliseconds);
    else
        hideAfter.reset();
}

bool ReaderChromePolicy::mayHide(const QDateTime& now) const
{
    return hideAfter && now >= *hideAfter;
}

bool readerLineNeedsScroll(const QRectF& line, double viewportHeight, std::optional<double> contentBottom)
{
    const double top = line.top();
    const double bottom = line.bottom();
    const double height = line.height();
    if (!std::isfinite(viewportHeight) || viewportHeight <= 0 || !std::isfinite(top) || !std::isfinite(bottom)
        || !(height > 0))
        return false;
    if (top < -2)
        return true;
    // A line taller than 82% of the viewport is measured by its own height, so it asks only when
    // its top is under the viewport's top edge.
    if (!(bottom > std::max(0.82 * viewportHeight, height)))
        return false;
    // With nothing further down to reveal, only a line cut off at the bottom asks.
    return !contentBottom || !std::isfinite(*contentBottom) || *contentBottom > viewportHeight + 2
        || bottom > viewportHeight + 2;
}

} // namespace lumavoce
