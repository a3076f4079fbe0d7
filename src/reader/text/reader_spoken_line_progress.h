#pragma once

// Where in a block's display text the playing segment is being spoken: the display offsets of
// the segment's visible characters, walked at an even pace over the part of the segment's audio
// between its leading and trailing pauses. Made by the reader for the playing segment and the
// block that shows it; immutable.

#include "planning/model/reading_plan.h"
#include "platform/text/text_range.h"
#include "reader/presentation/reader_presentation.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

class ReaderSpokenLineProgress {
public:
    // None when the segment cannot be shown in the block: a silent block, another document or
    // page, a segment outside the block or whose text no longer matches the page, no map for the
    // block, or a segment that shows as nothing but a collapsed space.
    static std::optional<ReaderSpokenLineProgress> make(const ReadingSegment& segment, const ReaderBlock& block,
                                                        const SourcePage& page);

    // The display offset of the character being spoken after `elapsed` seconds of a segment of
    // `duration` seconds with the given pauses. Non-finite or degenerate input gives the first.
    qint64 offset(double elapsed, double duration, double pauseBefore, double pauseAfter) const;

    const QString& segmentID() const { return m_segmentID; }
    const QString& blockID() const { return m_blockID; }
    TextRange displayRange() const { return m_displayRange; }
    // Ascending, never empty.
    const QList<qint64>& offsets() const { return m_offsets; }

private:
    QString m_segmentID;
    QString m_blockID;
    TextRange m_displayRange;
    QList<qint64> m_offsets;
};

} // namespace lumavoce
