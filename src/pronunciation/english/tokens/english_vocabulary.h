#pragma once

// The fixed vocabulary the English stages share: character sets, symbol and quote tables, the
// personal pronouns, the pattern that cuts words into subtokens and the mapping from lexical
// classes to the Penn Treebank tags the lexicon's entries are keyed by. Built once on first
// use, read-only afterwards.

#include "platform/language/lexical_class_tagger.h"
#include "platform/text/regular_expression.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <optional>

namespace lumavoce {

// A set of single characters; membership is tested per whole character, so a text of more than
// one character is never a member.
class CharacterSet {
public:
    explicit CharacterSet(const QString& members);
    bool contains(QStringView character) const;
    bool contains(QChar character) const { return m_members.contains(character.unicode()); }
    qsizetype size() const { return m_members.size(); }
    // True when every character of `text` is a member (true for the empty text).
    bool containsEveryCharacterOf(const QString& text) const;

private:
    QSet<char16_t> m_members;
    // No member joins a neighbour into one character, so each unit of a text of members is a
    // character of its own and a per-unit test is exact.
    bool m_membersStandAlone = true;
};

struct EnglishVocabulary {
    CharacterSet vowelPhonemes;
    CharacterSet consonantPhonemes;
    CharacterSet punctuationCharacters;
    CharacterSet nonQuotePunctuation;
    CharacterSet subtokenJunkCharacters;
    CharacterSet bracketCharacters;
    CharacterSet hyphenCharacters;
    CharacterSet wordHyphenCharacters;

    QList<NLTag> punctuationTags;
    QHash<QString, QString> symbolWords;
    QHash<QChar, QChar> quoteCharacterMap;
    QSet<QString> personalPronouns;

    QSet<QString> whDeterminers;
    QSet<QString> whPronouns;
    QSet<QString> whAdverbs;
    QSet<QString> possessivePronouns;
    QSet<QString> formsOfBe;
    QSet<QString> formsOfDo;
    QSet<QString> formsOfHave;
    QSet<QString> subordinatingConjunctions;

    // Absent when it could not be compiled.
    std::optional<RegularExpression> subtokenPattern;
};

// The one shared vocabulary.
const EnglishVocabulary& englishVocabulary();

// A set of words written as UTF-8 literals.
QSet<QString> wordSet(std::initializer_list<const char*> list);

// The pattern text that subtokenPattern is compiled from.
QString subtokenPatternText();

// The Penn Treebank tag for a tagger class and the word it was given to.
QString pennTagForNLTag(std::optional<NLTag> tag, const std::optional<QString>& word);

bool isPunctuationTag(std::optional<NLTag> tag);
bool isNamedEntityTag(std::optional<NLTag> tag);
bool isPersonalPronoun(std::optional<NLTag> tag, const QString& word);
bool looksPlural(const QString& word);
// Every character a letter or one of ' ‘ ’; true for the empty text.
bool isLettersOrApostrophes(const QString& text);
// Some character outside "a" to "z"; false for the empty text.
bool isNotPlainLowercase(const QString& text);

} // namespace lumavoce
