/*
 * Gives each tag a fixed text name, spelled like its enumerator but with a capital first letter,
 * through one switch without state.
 */
#include "platform/language/lexical_class_tagger.h"

namespace lumavoce {

QString nlTagName(NLTag tag)
{
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // tag that lacks a name.
    switch (tag) {
    case NLTag::word:
        // QStringLiteral builds the string data at compile time, so asking for a name allocates
        // nothing.
        return QStringLiteral("Word");
    case NLTag::punctuation:
        return QStringLiteral("Punctuation");
    case NLTag::whitespace:
        return QStringLiteral("Whitespace");
    // Shares its name with the fallback at the end, so \"Other\" alone does not tell this tag from
    // an unknown value.
    case NLTag::other:
        return QStringLiteral("Other");
    case NLTag::noun:
        return QStringLiteral("Noun");
    case NLTag::verb:
        return QStringLiteral("Verb");
    case NLTag::adjective:
        return QStringLiteral("Adjective");
    case NLTag::adverb:
        return QStringLiteral("Adverb");
    case NLTag::pronoun:
        return QStringLiteral("Pronoun");
    case NLTag::determiner:
        return QStringLiteral("Determiner");
    case NLTag::particle:
        return QStringLiteral("Particle");
    case NLTag::preposition:
        return QStringLiteral("Preposition");
    case NLTag::number:
        return QStringLiteral("Number");
    case NLTag::conjunction:
        return QStringLiteral("Conjunction");
    case NLTag::interjection:
        return QStringLiteral("Interjection");
    // The ICU tagger produces neither this tag nor idiom; they are named all the same, so the
    // function does not depend on which tagger is in use.
    case NLTag::classifier:
        return QStringLiteral("Classifier");
    case NLTag::idiom:
        return QStringLiteral("Idiom");
    // The ICU tagger's own fallback for a class number it does not know, and so distinct from
    // \"Other\".
    case NLTag::otherWord:
        return QStringLiteral("OtherWord");
    case NLTag::sentenceTerminator:
        return QStringLiteral("SentenceTerminator");
    case NLTag::openQuote:
        return QStringLiteral("OpenQuote");
    case NLTag::closeQuote:
        return QStringLiteral("CloseQuote");
    case NLTag::openParenthesis:
        return QStringLiteral("OpenParenthesis");
    case NLTag::closeParenthesis:
        return QStringLiteral("CloseParenthesis");
    case NLTag::wordJoiner:
        return QStringLiteral("WordJoiner");
    case NLTag::dash:
        return QStringLiteral("Dash");
    case NLTag::otherPunctuation:
        return QStringLiteral("OtherPunctuation");
    case NLTag::paragraphBreak:
        return QStringLiteral("ParagraphBreak");
    case NLTag::otherWhitespace:
        return QStringLiteral("OtherWhitespace");
    case NLTag::personalName:
        return QStringLiteral("PersonalName");
    case NLTag::placeName:
        return QStringLiteral("PlaceName");
    case NLTag::organizationName:
        return QStringLiteral("OrganizationName");
    }
    // Reached only by a value that matches no case, such as an integer cast to NLTag; the caller
    // still gets a usable name, not an empty string.
    return QStringLiteral("Other");
}

} // namespace lumavoce
