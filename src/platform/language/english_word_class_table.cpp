/*
 * Finds a word by binary search in the sorted table and turns its row into the classes the tagger
 * reads; a word with any non-ASCII character is refused before the search.
 */
#include "platform/language/english_word_class_table_p.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace lumavoce::english_word_classes {

std::optional<WordClasses> lookUp(QStringView lowercaseWord)
{
    for (const QChar unit : lowercaseWord) {
        if (unit.unicode() > 0x7F)
            return std::nullopt;
    }
    const QByteArray key = lowercaseWord.toLatin1();
    const WordClassRow* end = rows + rowCount;
    // strcmp compares unsigned bytes, matching the order of the rows; another order would make the
    // search miss words.
    const WordClassRow* found = std::lower_bound(rows, end, key, [](const WordClassRow& row, const QByteArray& word) {
        return std::strcmp(row.word, word.constData()) < 0;
    });
    if (found == end || key != found->word)
        return std::nullopt;
    return WordClasses{EnglishWordClass(found->best), found->seen};
}

} // namespace lumavoce::english_word_classes
