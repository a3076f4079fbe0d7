#pragma once

// The speech edits of one piece: EPUB labels and chapter ordinals, math, footnote markers,
// decorative symbols, a leading list marker, line-end hyphenation (within the piece and over a
// page break), Roman numerals, honorific titles, characters that are never spoken and white
// space, collected in that order of precedence, applied to the piece's text and recorded as the
// plan's normalisation actions.

#include "documents/source_range.h"
#include "planning/math/contextual_math_speech.h"
#include "planning/model/reading_plan.h"
#include "planning/text/hyphenation_lexicon.h"
#include "planning/text/source_hyphenation.h"
#include "planning/text/planner_working_types.h"

#include <QList>
#include <QSet>
#include <QString>

namespace lumavoce {

// What a page contributes to the edits of each of its pieces (page coordinates).
struct SpeechEditContext {
    // Decorative symbols that stand alone on the page and become pauses.
    QSet<SourceRange> decorativeRanges;
    // EPUB only (empty for PDF pages).
    QList<SourceRange> narrationOmissionRanges;
    QList<SourceRange> genericImageLabelRanges;
    QList<SourceRange> chapterOrdinalRanges;
    QList<MathSpeechReplacement> mathReplacements;
    // Footnote markers glued to the page's running text (footnoteMarkerRanges).
    QList<SourceRange> footnoteMarkers;
    // English-only rules: chapter ordinals, Roman numerals, honorifics.
    bool englishRules = true;
    // The document's words, which decide whether a hard hyphen at a line end is spoken.
    HyphenationLexicon hyphenation;
    // Words broken over this page's breaks (pageBreakEdits).
    QList<SourceHyphenation::Replacement> pageBreakHyphenations;
};

struct SpokenPiece {
    QString spokenText;
    QList<NormalizationAction> actions; // ascending by location

    bool operator==(const SpokenPiece&) const = default;
};

// The edits of a piece in precedence order (local ranges); later sources give way to earlier
// ones where they overlap.
QList<TextEdit> collectSpeechEdits(const QString& pieceText, const SourceRange& pieceRange, bool listItemStart,
                                   const SpeechEditContext& context);

// The spoken text of a piece and its actions. `listItemStart`: the piece starts its list-item
// block, so a leading bullet is dropped.
SpokenPiece applySpeechEdits(const QString& pieceText, const SourceRange& pieceRange, bool listItemStart,
                             const SpeechEditContext& context);

} // namespace lumavoce
