#pragma once

// Small text operations every reader of the document model shares. All are pure and never fail:
// they answer absent or false.

#include "documents/source_page.h"
#include "documents/source_range.h"
// containsNonWhitespaceControlCharacter, which metadata readers use to refuse texts, lives with
// the other text services.
#include "platform/text/control_characters.h"

#include <QList>
#include <QString>
#include <optional>

namespace lumavoce {

// The text of a UTF-16 range taken on code units as they stand; absent when the range does not
// lie within the text (it may end exactly at the end; an empty range gives an empty text).
std::optional<QString> substringOfNSStringRange(const QString& text, qint64 location, qint64 length);

inline std::optional<QString> substringOfNSStringRange(const QString& text, const SourceRange& range)
{
    return substringOfNSStringRange(text, range.location, range.length);
}

// Whether the blocks, in the given order, cover all non-whitespace text: each non-empty, in
// ascending order, not overlapping, aligned to whole composed characters, separated only by
// whitespace, and nothing but whitespace before the first or after the last.
bool rangesCoverNonWhitespaceText(const QList<SourceTextBlock>& blocks, const QString& text);

} // namespace lumavoce
