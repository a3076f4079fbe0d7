#pragma once

// The English word-class table compiled into this library (generated at build time by
// make_english_word_classes.py from festlex-poslex's word list). Private to platform_language.

#include <QStringView>

#include <cstddef>
#include <optional>

namespace lumavoce::english_word_classes {

// Class numbers as the generator writes them.
enum class EnglishWordClass : unsigned char {
    noun = 0,
    verb,
    adjective,
    adverb,
    pronoun,
    determiner,
    preposition,
    conjunction,
    number,
    interjection,
    particle,
};

inline constexpr unsigned classBit(EnglishWordClass wordClass)
{
    return 1u << unsigned(wordClass);
}

struct WordClassRow {
    const char* word;    // lower case ASCII, rows sorted by byte order
    unsigned char best;  // EnglishWordClass: the likeliest class
    unsigned short seen; // classBit of every class the word was seen in
};

extern const WordClassRow rows[];
extern const std::size_t rowCount;

struct WordClasses {
    EnglishWordClass best;
    unsigned seen;
};

// The classes of a lower-case word; absent for words the table does not hold.
std::optional<WordClasses> lookUp(QStringView lowercaseWord);

} // namespace lumavoce::english_word_classes
