#pragma once

// When the playback bar may get out of the way while a book plays, and when the reader must
// scroll to keep the spoken line in view. Plain values and a pure test, kept apart from the
// views.

#include <QDateTime>
#include <QRectF>

#include <optional>

namespace lumavoce {

struct ReaderChromePolicy {
    static constexpr qint64 hideDelayMilliseconds = 4000;

    // From when the bar may hide while the reader plays; absent: it never hides on its own.
    std::optional<QDateTime> hideAfter;

    // Activity in the bar: playing pushes the hiding moment 4 s past `now`, otherwise the bar
    // stays.
    void noteActivity(const QDateTime& now, bool isPlaying);
    // True once `now` has reached hideAfter.
    bool mayHide(const QDateTime& now) const;

    bool operator==(const ReaderChromePolicy&) const = default;
};

// Whether the spoken line `line` (viewport coordinates, y down, 0 at the top of the visible
// area) must be scrolled into view. `contentBottom` is how far the content reaches in the same
// coordinates, absent while not yet measured. Non-finite or empty geometry never scrolls.
bool readerLineNeedsScroll(const QRectF& line, double viewportHeight, std::optional<double> contentBottom);

} // namespace lumavoce
