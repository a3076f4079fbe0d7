#pragma once

// Lexical-class tagging: the words, whitespace runs and punctuation marks of a text, each as a
// range of its own with the lexical class or name type the tagger gives it (or none). The
// English pronunciation front end keys its lexicon lookups by these classes; the interface lets
// it run on a scripted tagger in tests.

#include "platform/text/text_range.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

// The tag classes of the name-type-or-lexical-class scheme.
enum class NLTag {
    // token types
    word,
    punctuation,
    whitespace,
    other,
    // lexical classes
    noun,
    verb,
    adjective,
    adverb,
    pronoun,
    determiner,
    particle,
    preposition,
    number,
    conjunction,
    interjection,
    classifier,
    idiom,
    otherWord,
    sentenceTerminator,
    openQuote,
    closeQuote,
    openParenthesis,
    closeParenthesis,
    wordJoiner,
    dash,
    otherPunctuation,
    paragraphBreak,
    otherWhitespace,
    // name types
    personalName,
    placeName,
    organizationName,
};

// The tag's name as written in diagnostics ("Noun", "OtherWord", "PersonalName").
QString nlTagName(NLTag tag);

struct TaggedRange {
    TextRange range; // UTF-16 units of the text last set
    std::optional<NLTag> tag;
    bool operator==(const TaggedRange&) const = default;
};

class LexicalClassTagger {
public:
    virtual ~LexicalClassTagger() = default;

    // The text that enumerate() walks; English is assumed for the whole text.
    virtual void setText(const QString& text) = 0;
    // Reports the ranges of the whole text by word, in text order, until `visit` returns false.
    virtual void enumerateWords(const std::function<bool(const TaggedRange&)>& visit) const = 0;
};

// The English tagger this system ships: ICU word breaks, a word-class table and context rules.
std::unique_ptr<LexicalClassTagger> makeEnglishLexicalClassTagger();

} // namespace lumavoce
