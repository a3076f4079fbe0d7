#pragma once

// Characters that carry nothing to say: format characters (soft hyphens outside a word, zero
// width spaces and joiners, byte order marks, bidi controls), and the control, unassigned,
// private-use and lone surrogate code points that a PDF font without a Unicode map extracts as
// (raw glyph codes). Speech engines refuse or misread them, so the planner removes them from
// spoken text with a recorded action and skips a passage made of them. Pure functions; any thread.

#include "documents/source_range.h"

#include <QList>
#include <QString>

namespace lumavoce {

// Whether a scalar is never spoken: format, control (other than white space), unassigned,
// private-use or a lone surrogate.
bool isUnspokenScalar(char32_t scalar);

// The maximal runs of unspoken scalars of a text, in text order (ranges relative to the text).
QList<SourceRange> unspokenCharacterRuns(const QString& text);

// A presentation form: a contextual letter shape or ligature of the Alphabetic (U+FB00 to
// U+FB4F) and Arabic (U+FB50 to U+FDFF, U+FE70 to U+FEFE) presentation form blocks, which PDF
// text of right-to-left scripts and ligated Latin carries instead of base letters.
bool isPresentationForm(char32_t scalar);

// The maximal runs of presentation forms of a text with the base letters each run reads as (its
// compatibility composition), in text order; a run whose composition is itself is left out.
struct PresentationFormRun {
    SourceRange range;
    QString letters;
};
QList<PresentationFormRun> presentationFormRuns(const QString& text);

// Whether a passage has nothing to read aloud though it is not empty: it holds unspoken scalars
// and nothing else but white space, or its unreadable scalars are more than half of its scalars
// other than white space (the rest is then the debris of unmapped glyphs, not text).
bool isUnspokenText(const QString& text);

} // namespace lumavoce
