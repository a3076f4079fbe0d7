#pragma once

// Small text operations every reader of the document model shares. All are pure and never fail:
// they answer absent or false.

#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumavoce {

// The text of a UTF-16 range taken on code units as they stand; absent when the range does not
// lie within the text (it may end exactly at the end; an empty range gives an empty text).
std::optional<QString> substringOfNSStringRange(QStringView text, qint64 location, qint64 length);

inline std::optional<QString> substringOfNSStringRange(QStringView text, const SourceRange& range)
{
    return substringOfNSStringRange(text, range.location, range.length);
}

// Whether the blocks, in the given order, cover all non-whitespace text: each non-empty, in
// ascending order, not overlapping, aligned to whole grapheme clusters, separated only by
// whitespace, and nothing but whitespace before the first or after the last.
bool rangesCoverNonWhitespaceText(const QList<SourceTextBlock>& blocks, QStringView text);

// A scalar of general category Cc or Cf that is not whitespace (tab, U+000A to U+000D and
// U+0085 pass). Metadata texts holding one are refused by their readers.
bool containsNonWhitespaceControlCharacter(QStringView text);

// The whitespace set of the document model: general category Z, tab, U+000A to U+000D, U+0085.
bool isDocumentWhitespace(char32_t scalar);

// The text with leading and trailing document whitespace removed.
QStringView trimmedDocumentWhitespace(QStringView text);

} // namespace lumavoce
