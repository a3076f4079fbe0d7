/*
 * Maps the playback time of one segment to a position in the block's displayed text. make checks
 * that segment, block and page belong together, finds the displayed stretch through
 * ReaderTextSourceMap and lists the offsets of its visible characters; offset then picks from that
 * list by the share of speaking time elapsed. Because make refuses an empty list, offset can index
 * its result without checking for one.
 */
#include "reader/text/reader_spoken_line_progress.h"

#include "platform/text/normalization.h"
#include "documents/colors/character_boundaries.h"
#include "reader/presentation/display_text.h"
#include "reader/text/reader_text_source_map.h"

#include <cmath>

namespace lumavoce {

std::optional<ReaderSpokenLineProgress> ReaderSpokenLineProgress::make(const ReadingSegment& segment,
                                                                       const ReaderBlock& block, const SourcePage& page)
{
    if (block.endSegmentIndex < block.startSegmentIndex)
        return std::nullopt;
    if (segment.documentID != page.documentID || segment.pageRange.lowerBound != page.pageIndex
        || segment.pageRange.upperBound != page.pageIndex)
        return std::nullopt;
    const SourceRange range = segment.sourceRange;
    const SourceRange blockRange = block.sourceRange;
    if (!range.isValid() || !blockRange.isValid() || range.location < blockRange.location
        || range.end() > blockRange.end())
        return std::nullopt;
    if (!range.fitsWithin(page.canonicalText.size()))
        return std::nullopt;
    const QStringView pageText = QStringView(page.canonicalText).sliced(range.location, range.length);
    // The cheap comparison runs first; canonical equivalence also admits text that differs only in
    // composition, such as é as one code point or as e plus an accent.
    if (pageText != segment.sourceText && !isCanonicallyEquivalent(pageText.toString(), segment.sourceText))
        return std::nullopt;
    const std::optional<ReaderTextSourceMap> map = ReaderTextSourceMap::make(block, page);
    if (!map)
        return std::nullopt;
    const std::optional<TextRange> display = map->displayRange(range.location, range.length);
    // Written as a subtraction so that location plus length cannot overflow.
    if (!display || display->length < 1 || display->location < 0 || display->location > block.text.size()
        || display->length > block.text.size() - display->location)
        return std::nullopt;

    ReaderSpokenLineProgress progress;
    const QString shown = block.text.mid(display->location, display->length);
    const std::vector<qsizetype> boundaries = characterBoundaries(shown);
    for (size_t index = 0; index + 1 < boundaries.size(); ++index) {
        if (!startsReaderWhitespaceCharacter(shown, boundaries[index]))
            progress.m_offsets.append(display->location + boundaries[index]);
    }
    if (progress.m_offsets.isEmpty())
        return std::nullopt;
    progress.m_segmentID = segment.id;
    progress.m_blockID = block.id;
    progress.m_displayRange = *display;
    return progress;
}

qint64 ReaderSpokenLineProgress::offset(double elapsed, double duration, double pauseBefore, double pauseAfter) const
{
    double fraction = 0;
    if (std::isfinite(elapsed) && std::isfinite(duration) && duration > 0 && std::isfinite(pauseBefore)
        && std::isfinite(pauseAfter)) {
        const double lead = std::max(pauseBefore, 0.0);
        const double trail = std::max(pauseAfter, 0.0);
        const double span = duration - lead - trail;
        if (span > 0) {
            // With 10 s of audio and pauses of 1 s at each end, 5 s elapsed gives (5 - 1) / 8 =
            // 0.5; times inside the pauses are clamped to 0 or 1.
            fraction = (elapsed - lead) / span;
            fraction = fraction < 0 ? 0 : (fraction >= 1 ? 1 : fraction);
        }
    }
    const qsizetype count = m_offsets.size();
    // With 20 offsets a fraction of 0.5 picks index 10, while 1 would give 20, one past the end,
    // hence the cap at 19.
    const qsizetype index = std::min<qsizetype>(count - 1, qsizetype(std::floor(fraction * double(count))));
    return m_offsets[std::max<qsizetype>(index, 0)];
}

} // namespace lumavoce
