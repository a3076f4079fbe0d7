#pragma once

// Small text rules that the plan builder, the plan check, the presentation and EPUB extraction
// must apply identically: whatever one side decides, the other re-derives with these same calls.
// All are pure, never fail, and may run on any thread. The semantic-range rules the extractors
// share live with the document model (documents/semantic_ranges.h).

#include "documents/semantic_ranges.h"
#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

// True when some scalar of the text lies outside the whitespace set; false for the empty text.
bool hasNonWhitespaceContent(const QString& text);

// Whether a whole character is one of the decorative symbols ✦ ✧ ✨ 🌙 (a symbol followed by
// a variation selector or another combining scalar is a different character).
bool isDecorativeSymbol(const QString& character);
// The ranges of standalone decorative symbols (each one first or last, or next to white space
// or another such symbol on both sides), in text order.
QList<SourceRange> decorativeSymbolRanges(const QString& text);
// True when the text holds at least one decorative symbol and nothing but such symbols and
// white-space characters.
bool isDecorativeOrnamentText(const QString& text);

// Whether removing every unit that one of `pageRanges` covers leaves nothing but whitespace of a
// text that starts at `textStart` on its page; false when no range overlaps the text.
bool remainsEmptyAfterRemovingRanges(const QString& text, qint64 textStart, const QList<SourceRange>& pageRanges);

} // namespace lumavoce
