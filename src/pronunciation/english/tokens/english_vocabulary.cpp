#include "pronunciation/english/tokens/english_vocabulary.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QStringList>

#include <initializer_list>

namespace lumavoce {

namespace {

EnglishVocabulary buildVocabulary()
{
    EnglishVocabulary vocabulary{
        CharacterSet(QStringLiteral("AIOQWYaiuæɑɒɔəɛɜɪʊʌᵻ")),
        CharacterSet(QStringLiteral("bdfhjklmnpstvwzðŋɡɹɾʃʒʤʧθ")),
        CharacterSet(QStringLiteral(";:,.!?\u2014\u2026\"\u201C\u201D")),
        CharacterSet(QStringLiteral(";:,.!?\u2014\u2026\u201C\u201D")),
        CharacterSet(QStringLiteral("',-._/\u2018\u2019")),
        CharacterSet(QStringLiteral("()[]{}")),
        CharacterSet(QStringLiteral("-\u2010\u2011\u2013\u2014\u2012\u2015")),
        CharacterSet(QStringLiteral("-\u2010\u2011")),
        {NLTag::openQuote, NLTag::closeQuote, NLTag::openParenthesis, NLTag::closeParenthesis, NLTag::punctuation,
         NLTag::sentenceTerminator, NLTag::otherPunctuation},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        std::nullopt,
    };
    const std::pair<const char*, const char*> symbols[] = {
        {"%", "percent"},   {"&", "and"},        {"+", "plus"},      {"@", "at"},      {"/", "slash"},
        {"©", "copyright"}, {"®", "registered"}, {"™", "trademark"}, {"§", "section"}, {"¶", "paragraph"},
    };
    for (const auto& [symbol, word] : symbols)
        vocabulary.symbolWords.insert(QString::fromUtf8(symbol), QString::fromUtf8(word));

    const std::pair<char16_t, char16_t> quotes[] = {
        {u'\'', u'"'},          {u'\u2018', u'\u201C'}, {u'\u2019', u'\u201D'}, {u'\u201E', u'\u201C'},
        {u'\u201A', u'\u201C'}, {u'\u00AB', u'\u201C'}, {u'\u00BB', u'\u201D'}, {u'\u2039', u'\u201C'},
        {u'\u203A', u'\u201D'}, {u'\u300C', u'\u201C'}, {u'\u300D', u'\u201D'}, {u'\u300E', u'\u201C'},
        {u'\u300F', u'\u201D'},
    };
    for (const auto& [from, to] : quotes)
        vocabulary.quoteCharacterMap.insert(QChar(from), QChar(to));

    vocabulary.personalPronouns = wordSet(
        {"i",   "me",  "my",      "mine",      "myself", "you",  "your",    "yours",  "yourself",  "yourselves", "he",
         "him", "his", "himself", "she",       "her",    "hers", "herself", "it",     "its",       "itself",     "we",
         "us",  "our", "ours",    "ourselves", "they",   "them", "their",   "theirs", "themselves"});
    vocabulary.whDeterminers = wordSet({"which", "whatever", "whichever"});
    vocabulary.whPronouns =
        wordSet({"who", "whom", "whose", "whoever", "whomever", "what", "whatever", "which", "whichever"});
    vocabulary.whAdverbs = wordSet({"when", "where", "why", "how"});
    vocabulary.possessivePronouns = wordSet({"my", "your", "his", "her", "its", "our", "their"});
    vocabulary.formsOfBe = wordSet({"am", "is", "are", "was", "were", "be", "been", "being"});
    vocabulary.formsOfDo = wordSet({"do", "does", "did"});
    vocabulary.formsOfHave = wordSet({"have", "has", "had"});
    vocabulary.subordinatingConjunctions =
        wordSet({"because", "although", "though", "if", "while", "when", "whenever", "before", "after", "since",
                 "unless", "until", "that", "whether", "as"});

    if (auto pattern = makeRegularExpression(subtokenPatternText()))
        vocabulary.subtokenPattern = *pattern;
    return vocabulary;
}

bool isApostrophe(char32_t scalar)
{
    return scalar == U'\'' || scalar == U'\u2018' || scalar == U'\u2019';
}

} // namespace

CharacterSet::CharacterSet(const QString& members)
{
    for (const QChar member : members) {
        m_members.insert(member.unicode());
        const QString alone(member);
        const bool standsAlone = !member.isSurrogate() && !isControlOrFormat(member.unicode())
            && composedCharacterCount(alone + alone) == 2 && composedCharacterCount(QLatin1Char('a') + alone) == 2
            && composedCharacterCount(alone + QLatin1Char('a')) == 2;
        m_membersStandAlone = m_membersStandAlone && standsAlone;
    }
}

bool CharacterSet::containsEveryCharacterOf(const QString& text) const
{
    for (const QChar unit : text) {
        if (!m_members.contains(unit.unicode()))
            return false;
    }
    if (m_membersStandAlone)
        return true;
    bool all = true;
    forEachComposedCharacter(text, [&](TextRange character) {
        all = character.length == 1;
        return all;
    });
    return all;
}

bool CharacterSet::contains(QStringView character) const
{
    return character.size() == 1 && m_members.contains(character.front().unicode());
}

QSet<QString> wordSet(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* word : list)
        set.insert(QString::fromUtf8(word));
    return set;
}

const EnglishVocabulary& englishVocabulary()
{
    static const EnglishVocabulary vocabulary = buildVocabulary();
    return vocabulary;
}

QString subtokenPatternText()
{
    return QStringLiteral(
        "^[''']+|\\p{Lu}(?=\\p{Lu}\\p{Ll})|(?:^-)?(?:\\d?[,.]?\\d)+|[-_]+|[''']{2,}|"
        "\\p{L}*?(?:[''']\\p{L})*?\\p{Ll}(?=\\p{Lu})|\\p{L}+(?:[''']\\p{L})*|[^-_\\p{L}'''\\d]|[''']+$");
}

bool isPunctuationTag(std::optional<NLTag> tag)
{
    return tag && englishVocabulary().punctuationTags.contains(*tag);
}

bool isNamedEntityTag(std::optional<NLTag> tag)
{
    return tag == NLTag::personalName || tag == NLTag::organizationName || tag == NLTag::placeName;
}

bool isPersonalPronoun(std::optional<NLTag> tag, const QString& word)
{
    return tag == NLTag::pronoun && englishVocabulary().personalPronouns.contains(lowercased(word));
}

bool looksPlural(const QString& word)
{
    const QString lower = lowercased(word);
    if (composedCharacterCount(lower) < 3)
        return false;
    if (lower.endsWith(QLatin1String("ss")) || lower.endsWith(QLatin1String("'s"))
        || lower.endsWith(QStringLiteral("\u2019s")))
        return false;
    return lower.endsWith(QLatin1Char('s'));
}

bool isLettersOrApostrophes(const QString& text)
{
    bool all = true;
    forEachComposedCharacter(text, [&](TextRange character) {
        const char32_t scalar = scalarAt(text, character.location);
        // A letter with its combining marks is one letter.
        if (!isLetter(scalar) && !(isApostrophe(scalar) && character.length == 1))
            all = false;
        return all;
    });
    return all;
}

bool isNotPlainLowercase(const QString& text)
{
    for (const QChar unit : text) {
        if (unit < QLatin1Char('a') || unit > QLatin1Char('z'))
            return true;
    }
    return false;
}

QString pennTagForNLTag(std::optional<NLTag> tag, const std::optional<QString>& word)
{
    const EnglishVocabulary& vocabulary = englishVocabulary();
    const QString w = word ? trimmedText(*word) : QString();
    const QString lw = lowercased(w);
    const auto endsWith = [&](const char* ending) { return lw.endsWith(QLatin1String(ending)); };

    if (tag == NLTag::punctuation || tag == NLTag::sentenceTerminator || tag == NLTag::otherPunctuation) {
        if (w == QLatin1String(","))
            return w;
        if (w == QLatin1String(".") || w == QLatin1String("!") || w == QLatin1String("?"))
            return QStringLiteral(".");
        if (w == QLatin1String(":") || w == QLatin1String(";"))
            return QStringLiteral(":");
        if (w == QLatin1String("``") || w == QStringLiteral("\u201C") || w == QStringLiteral("\u201E")
            || w == QLatin1String("\""))
            return QStringLiteral("``");
        if (w == QLatin1String("''") || w == QStringLiteral("\u201D"))
            return QStringLiteral("''");
        if (w == QLatin1String("(") || w == QLatin1String("[") || w == QLatin1String("{"))
            return QStringLiteral("(");
        if (w == QLatin1String(")") || w == QLatin1String("]") || w == QLatin1String("}"))
            return QStringLiteral(")");
        if (w == QLatin1String("$") || w == QLatin1String("#"))
            return w;
        if (w == QLatin1String("-") || w == QStringLiteral("\u2013") || w == QStringLiteral("\u2014"))
            return QStringLiteral(":");
    }
    if (!tag)
        return QStringLiteral("XX");

    switch (*tag) {
    case NLTag::openQuote:
        return QStringLiteral("``");
    case NLTag::closeQuote:
        return QStringLiteral("''");
    case NLTag::openParenthesis:
        return QStringLiteral("(");
    case NLTag::closeParenthesis:
        return QStringLiteral(")");
    case NLTag::noun: {
        if (w.isEmpty())
            return QStringLiteral("NN");
        const QString first = w.left(composedCharacterAt(w, 0).length);
        const bool capital = first == uppercased(first);
        if (capital)
            return looksPlural(w) ? QStringLiteral("NNPS") : QStringLiteral("NNP");
        return looksPlural(w) ? QStringLiteral("NNS") : QStringLiteral("NN");
    }
    case NLTag::verb:
        if (vocabulary.formsOfBe.contains(lw)) {
            if (lw == QLatin1String("being"))
                return QStringLiteral("VBG");
            return lw == QLatin1String("been") ? QStringLiteral("VBN") : QStringLiteral("VB");
        }
        if (vocabulary.formsOfDo.contains(lw)) {
            if (lw == QLatin1String("does"))
                return QStringLiteral("VBZ");
            return lw == QLatin1String("did") ? QStringLiteral("VBD") : QStringLiteral("VB");
        }
        if (vocabulary.formsOfHave.contains(lw)) {
            if (lw == QLatin1String("has"))
                return QStringLiteral("VBZ");
            return lw == QLatin1String("had") ? QStringLiteral("VBD") : QStringLiteral("VB");
        }
        if (endsWith("ing"))
            return QStringLiteral("VBG");
        if (endsWith("ed"))
            return QStringLiteral("VBD");
        if (endsWith("en"))
            return QStringLiteral("VBN");
        if (endsWith("s"))
            return QStringLiteral("VBZ");
        return QStringLiteral("VB");
    case NLTag::adjective:
        if (endsWith("er"))
            return QStringLiteral("JJR");
        return endsWith("est") ? QStringLiteral("JJS") : QStringLiteral("JJ");
    case NLTag::adverb:
        if (vocabulary.whAdverbs.contains(lw))
            return QStringLiteral("WRB");
        if (endsWith("er"))
            return QStringLiteral("RBR");
        return endsWith("est") ? QStringLiteral("RBS") : QStringLiteral("RB");
    case NLTag::pronoun:
        if (lw == QLatin1String("'s") || lw == QStringLiteral("\u2019s"))
            return QStringLiteral("POS");
        if (vocabulary.whPronouns.contains(lw))
            return lw == QLatin1String("whose") ? QStringLiteral("WP$") : QStringLiteral("WP");
        return vocabulary.possessivePronouns.contains(lw) ? QStringLiteral("PRP$") : QStringLiteral("PRP");
    case NLTag::determiner:
        return vocabulary.whDeterminers.contains(lw) ? QStringLiteral("WDT") : QStringLiteral("DT");
    case NLTag::preposition:
        return lw == QLatin1String("to") ? QStringLiteral("TO") : QStringLiteral("IN");
    case NLTag::conjunction:
        return vocabulary.subordinatingConjunctions.contains(lw) ? QStringLiteral("IN") : QStringLiteral("CC");
    case NLTag::number:
        return QStringLiteral("CD");
    case NLTag::interjection:
        return QStringLiteral("UH");
    case NLTag::particle:
        return lw == QLatin1String("to") ? QStringLiteral("TO") : QStringLiteral("RP");
    case NLTag::word:
    case NLTag::otherWord:
        return QStringLiteral("FW");
    case NLTag::punctuation:
    case NLTag::sentenceTerminator:
    case NLTag::otherPunctuation:
        return QStringLiteral(".");
    case NLTag::whitespace:
    case NLTag::paragraphBreak:
    case NLTag::wordJoiner:
        return QStringLiteral("XX");
    case NLTag::personalName:
    case NLTag::organizationName:
    case NLTag::placeName:
        return QStringLiteral("NNP");
    case NLTag::classifier:
    case NLTag::idiom:
    case NLTag::dash:
        return QStringLiteral("FW");
    case NLTag::other:
    case NLTag::otherWhitespace:
        break;
    }
    return QStringLiteral("XX");
}

} // namespace lumavoce
