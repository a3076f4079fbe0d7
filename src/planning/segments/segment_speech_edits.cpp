/*
 * Rewrites a piece of page text into what is spoken and records each change. collectSpeechEdits
 * gathers edits from many sources in a fixed priority order, using CoveredRanges to refuse most
 * edits that would touch text already claimed. applySpeechEdits then performs them on a copy of
 * the piece and reports them as actions in page coordinates. Inside, ranges are local to the
 * piece, while those in the context are page ranges and have to be shifted first.
 */
#include "planning/segments/segment_speech_edits.h"

#include "documents/colors/word_break_gap.h"
#include "planning/text/contextual_honorific_speech.h"
#include "planning/text/contextual_roman_speech.h"
#include "planning/text/english_number_words.h"
#include "planning/text/source_hyphenation.h"
#include "planning/text/speech_text_helpers.h"
#include "planning/text/unspoken_characters.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <map>

namespace lumavoce {

namespace {

// The union of the ranges taken so far, to test later sources for overlap in logarithmic time.
class CoveredRanges {
public:
    // Only the last span starting before the range's end needs checking: spans are disjoint, so
    // earlier ones end sooner. With 0 to 5 and 10 to 15 held, 4 to 6 overlaps, while 5 to 10 is
    // free. An empty range overlaps nothing.
    bool overlaps(const SourceRange& range) const
    {
        auto next = m_spans.lower_bound(range.end());
        if (next == m_spans.begin())
            return false;
        --next;
        return next->second > range.location && range.length > 0;
    }

    // Merges spans that overlap or merely touch, which keeps the map disjoint: adding 5 to 10 to 0
    // to 5 and 10 to 15 leaves a single span, 0 to 15.
    void add(const SourceRange& range)
    {
        qint64 start = range.location;
        qint64 end = range.end();
        auto it = m_spans.upper_bound(start);
        if (it != m_spans.begin() && std::prev(it)->second >= start)
            --it;
        while (it != m_spans.end() && it->first <= end) {
            start = std::min(start, it->first);
            end = std::max(end, it->second);
            it = m_spans.erase(it);
        }
        m_spans.emplace(start, end);
    }

private:
    std::map<qint64, qint64> m_spans; // start -> end, disjoint
};

// Gives no value for ranges that only touch, so callers do not record an empty edit.
std::optional<SourceRange> intersection(const SourceRange& a, const SourceRange& b)
{
    const qint64 start = std::max(a.location, b.location);
    const qint64 end = std::min(a.end(), b.end());
    if (end <= start)
        return std::nullopt;
    return SourceRange{start, end - start};
}

bool isInside(const SourceRange& inner, const SourceRange& outer)
{
    return inner.location >= outer.location && inner.end() <= outer.end();
}

// The lookahead demands text after the marker without including it in the match, so removing the
// match leaves the item's first character in place.
const std::optional<RegularExpression>& listMarkerPattern()
{
    static const std::optional<RegularExpression> pattern = []() -> std::optional<RegularExpression> {
        auto compiled = makeRegularExpression(QStringLiteral("^[\u2022\u25E6\u25AA\u2023][\\t ]+(?=\\S)"));
        if (!compiled)
            return std::nullopt;
        return *compiled;
    }();
    return pattern;
}

bool isSpaceRunUnit(char16_t unit)
{
    // "[\p{Z}\t\r\n]": every Z scalar is in the BMP, and the space is ASCII's only one.
    if (unit < 0x80)
        return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
    return !QChar::isSurrogate(unit) && isSeparator(unit);
}

} // namespace

// The order of the sections is the priority: where two sources want the same characters, the
// earlier one wins. Moving a section changes which reading is heard. The returned list is in this
// order, not in text order.
QList<TextEdit> collectSpeechEdits(const QString& pieceText, const SourceRange& pieceRange, bool listItemStart,
                                   const SpeechEditContext& context)
{
    QList<TextEdit> edits;
    CoveredRanges covered;
    const auto local = [&](const SourceRange& page) {
        return SourceRange{page.location - pieceRange.location, page.length};
    };
    // Adds without testing for overlap, but still claims the range, so every later addIfFree gives
    // way to it.
    const auto addAlways = [&](const SourceRange& range, NormalizationActionKind kind, const QString& replacement) {
        edits.append({range, kind, replacement});
        covered.add(range);
    };
    const auto addIfFree = [&](const SourceRange& range, NormalizationActionKind kind, const QString& replacement) {
        if (covered.overlaps(range))
            return;
        edits.append({range, kind, replacement});
        covered.add(range);
    };

    // A label may be silenced in part, so one that crosses the piece's edge is clipped to it and
    // each piece drops its own share.
    for (const SourceRange& label : context.genericImageLabelRanges) {
        if (const auto inside = intersection(label, pieceRange))
            addAlways(local(*inside), NormalizationActionKind::epubGenericImageLabel, QString());
    }
    if (context.englishRules) {
        for (const SourceRange& ordinal : context.chapterOrdinalRanges) {
            // A numeral has to be whole: "XIV" cut after "XI" would give a different number.
            if (!isInside(ordinal, pieceRange))
                continue;
            const SourceRange range = local(ordinal);
            // When the text has no numeral value nothing is added or claimed, and the later
            // sources may still treat it.
            if (const std::optional<int> value = romanNumeralValue(pieceText.mid(range.location, range.length)))
                addAlways(range, NormalizationActionKind::epubChapterOrdinal,
                          u"Chapter "_qs + englishCardinalWords(*value));
        }
    }
    for (const SourceRange& omission : context.narrationOmissionRanges) {
        if (const auto inside = intersection(omission, pieceRange))
            addAlways(local(*inside), NormalizationActionKind::epubNavigationLabel, QString());
    }
    for (const MathSpeechReplacement& math : context.mathReplacements) {
        // A replacement speaks for its entire range, so a formula only partly inside the piece is
        // left as printed.
        if (isInside(math.range, pieceRange))
            addIfFree(local(math.range), NormalizationActionKind::contextualMath, math.text);
    }
    for (const SourceRange& marker : context.footnoteMarkers) {
        if (isInside(marker, pieceRange))
            addIfFree(local(marker), NormalizationActionKind::footnoteMarker, QString());
    }
    for (const SourceRange& symbol : decorativeSymbolRanges(pieceText)) {
        // The symbols found are local while the context holds page ranges, so the location is
        // shifted back before the lookup. Only symbols listed there become a space.
        if (context.decorativeRanges.contains(SourceRange{pieceRange.location + symbol.location, symbol.length}))
            addIfFree(symbol, NormalizationActionKind::decorativeSymbolAsPause, u" "_qs);
    }
    if (listItemStart && listMarkerPattern()) {
        // The match takes in the spaces after the bullet, so the white space pass below finds them
        // claimed and adds none at the start.
        if (const auto marker = listMarkerPattern()->firstMatch(pieceText))
            addIfFree({marker->range().location, marker->range().length}, NormalizationActionKind::listMarkerAsPause,
                      QString());
    }
    for (const SourceHyphenation::Replacement& hyphenation :
         SourceHyphenation::replacements(pieceText, context.hyphenation))
        addIfFree(hyphenation.range, hyphenation.kind, hyphenation.text);
    // These were worked out across pages and arrive in page coordinates, unlike the replacements
    // above, which are found in the piece itself.
    for (const SourceHyphenation::Replacement& broken : context.pageBreakHyphenations) {
        if (isInside(broken.range, pieceRange))
            addIfFree(local(broken.range), broken.kind, broken.text);
    }
    if (context.englishRules) {
        for (const ContextualRomanSpeechReplacement& numeral : contextualRomanReplacements(pieceText))
            addIfFree(numeral.range, NormalizationActionKind::contextualRomanNumeral, numeral.text);
        for (const ContextualHonorificSpeech::Replacement& title :
             ContextualHonorificSpeech::honorificReplacements(pieceText))
            addIfFree(title.range, NormalizationActionKind::contextualHonorific, title.text);
    }
    for (const PresentationFormRun& run : presentationFormRuns(pieceText))
        addIfFree(run.range, NormalizationActionKind::presentationFormsAsLetters, run.letters);
    // After hyphenation, which reads a soft hyphen inside a word or at a line end as a hyphen.
    for (const SourceRange& run : unspokenCharacterRuns(pieceText))
        addIfFree(run, NormalizationActionKind::removedUnspokenCharacters, QString());
    // Runs last, so white space already claimed by another edit is left to that edit. Each run is
    // handled as a unit: "\r\n" gives one joinedLineBreak, not two.
    for (qsizetype index = 0; index < pieceText.size();) {
        if (!isSpaceRunUnit(pieceText.at(index).unicode())) {
            ++index;
            continue;
        }
        const qsizetype start = index;
        bool lineBreak = false;
        while (index < pieceText.size() && isSpaceRunUnit(pieceText.at(index).unicode())) {
            lineBreak = lineBreak || pieceText.at(index) == u'\n' || pieceText.at(index) == u'\r';
            ++index;
        }
        // A single plain space is already right and needs no edit; a lone tab or no-break space
        // still becomes one.
        if (index - start == 1 && pieceText.at(start) == u' ')
            continue;
        // A line break between characters of a script written without spaces is removed entirely,
        // as a space there would split the text.
        addIfFree({start, index - start},
                  lineBreak ? NormalizationActionKind::joinedLineBreak : NormalizationActionKind::collapsedWhitespace,
                  lineBreak && liesBetweenSpacelessCharacters(pieceText, start, index) ? QString() : u" "_qs);
    }
    return edits;
}

// Take "• one\ntwo" at page location 100 as the start of a list item. The marker edit covers 0 to
// 2 and the line break 5 to 6; the result is "one two", with actions at 100 and 105.
SpokenPiece applySpeechEdits(const QString& pieceText, const SourceRange& pieceRange, bool listItemStart,
                             const SpeechEditContext& context)
{
    QList<TextEdit> edits = collectSpeechEdits(pieceText, pieceRange, listItemStart, context);

    // Applied from the end so that earlier local ranges stay valid; of two edits at one location
    // the one collected first is applied first.
    QList<TextEdit> descending = edits;
    std::stable_sort(descending.begin(), descending.end(), [](const TextEdit& a, const TextEdit& b) {
        return a.localRange.location > b.localRange.location;
    });
    QString spoken = pieceText;
    for (const TextEdit& edit : descending)
        spoken.replace(edit.localRange.location, edit.localRange.length, edit.replacement);

    // The edits were collected by source, so they are sorted for actions in text order; a stable
    // sort keeps the collection order at equal locations.
    std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
        return a.localRange.location < b.localRange.location;
    });
    SpokenPiece piece{spoken, {}};
    piece.actions.reserve(edits.size());
    for (const TextEdit& edit : edits) {
        // The original wording is taken from pieceText, since local ranges no longer fit the
        // spoken text once replacements have changed its length.
        piece.actions.append({SourceRange{pieceRange.location + edit.localRange.location, edit.localRange.length},
                              edit.kind, pieceText.mid(edit.localRange.location, edit.localRange.length),
                              edit.replacement});
    }
    return piece;
}

} // namespace lumavoce
