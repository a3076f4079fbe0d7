#pragma once

// Find-in-text that ignores letter case, diacritics and character width, reporting ranges in
// UTF-16 units of the searched text.

#include "platform/text/text_range.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumavoce {

// A text folded once (case, diacritics, width) for repeated searches, such as successive hits
// of a find-in-book. Immutable after construction; any thread may search it.
class InsensitiveSearchText {
public:
    // `locale` as an ICU/BCP-47 identifier; empty for the root rules.
    InsensitiveSearchText(const QString& text, const QString& locale = {});

    // The first occurrence of `query` at or after `from`, as a range of whole composed characters
    // of the text; absent when nothing is found or the query folds to nothing.
    std::optional<TextRange> find(const QString& query, qsizetype from = 0) const;

    const QString& locale() const { return m_locale; }

private:
    QString m_locale;
    qsizetype m_length = 0;
    QString m_folded;
    // Per character: where it starts in the folded text and in the text; then both lengths.
    std::vector<qsizetype> m_foldedStarts;
    std::vector<qsizetype> m_characterStarts;
};

// One search: the first occurrence of `query` in `text` at or after `from`.
std::optional<TextRange> findInsensitive(const QString& text, const QString& query, qsizetype from = 0,
                                         const QString& locale = {});

} // namespace lumavoce
