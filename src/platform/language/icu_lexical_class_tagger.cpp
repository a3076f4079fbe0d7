/*
 * Splits an English text into ranges and gives them lexical tags. setText first cuts the text at
 * ICU's word boundaries: whitespace is joined, numbers and marks are tagged at once, and words get
 * a provisional class from the lists, the table or their ending. A second walk then corrects word
 * classes by their neighbours, which is why it starts only when all pieces exist. The outcome is
 * kept in m_ranges, which enumerateWords merely reads, so setText has to come first.
 */
#include "platform/language/icu_lexical_class_tagger.h"

#include "platform/language/english_word_class_table_p.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <QSet>

#include <initializer_list>
#include <limits>

namespace lumavoce {

using english_word_classes::classBit;
using english_word_classes::EnglishWordClass;

namespace {

// Decides which fields of a Piece count: a word is described by wordClass and seen, the other
// kinds by a finished tag.
enum class Kind { whitespace, word, number, mark };

// A stretch of the text while it is being worked on. The range counts UTF-16 units, as QString
// does. The tag of a word stays empty here; its class is turned into a tag only when m_ranges is
// filled.
struct Piece {
    TextRange range;
    Kind kind = Kind::mark;
    std::optional<NLTag> tag;
    // Words only.
    QString lower;
    // The current reading, which applyContext may replace. It leaves seen alone, so seen still
    // tells which readings were possible at first: a word seen as noun and verb holds bits 1 and
    // 2, that is 3.
    std::optional<EnglishWordClass> wordClass;
    unsigned seen = 0;
};

QSet<QString> wordSet(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

// Most of these lists fix a word's class before the table is asked, and such a word gets only that
// one bit in seen. verbLeaders is different: it assigns no class and only serves applyContext.
struct ClosedClasses {
    QSet<QString> determiners =
        wordSet({"a", "an", "the", "this", "these", "those", "every", "each", "some", "any", "no", "another", "either",
                 "neither", "both", "all", "many", "several", "such"});
    // «his» and «her» could also be pronouns; being listed here, they are classified as
    // determiners.
    QSet<QString> possessives = wordSet({"my", "your", "his", "her", "its", "our", "their"});
    QSet<QString> pronouns =
        wordSet({"i",       "me",       "mine",      "myself",    "you",       "yours",    "yourself",   "yourselves",
                 "he",      "him",      "himself",   "she",       "hers",      "herself",  "it",         "itself",
                 "we",      "us",       "ours",      "ourselves", "they",      "them",     "theirs",     "themselves",
                 "who",     "whom",     "whose",     "whoever",   "whomever",  "someone",  "somebody",   "anyone",
                 "anybody", "everyone", "everybody", "nobody",    "something", "anything", "everything", "nothing"});
    QSet<QString> subjectPronouns = wordSet({"i", "you", "he", "she", "it", "we", "they"});
    QSet<QString> prepositions =
        wordSet({"in",         "on",      "at",     "by",      "for",    "with",    "about",   "against", "between",
                 "into",       "through", "during", "above",   "below",  "from",    "of",      "off",     "over",
                 "under",      "without", "within", "along",   "across", "behind",  "beyond",  "near",    "toward",
                 "towards",    "upon",    "among",  "around",  "via",    "vs",      "versus",  "per",     "despite",
                 "throughout", "onto",    "inside", "outside", "beside", "besides", "beneath", "amid"});
    QSet<QString> conjunctions = wordSet(
        {"and", "or", "but", "nor", "because", "although", "though", "if", "unless", "whether", "whereas", "while"});
    QSet<QString> auxiliaries =
        wordSet({"am",  "is",    "are",  "was", "were", "be",    "been",  "being",  "do",  "does",
                 "did", "have",  "has",  "had", "will", "would", "shall", "should", "can", "could",
                 "may", "might", "must", "'m",  "'re",  "'ve",   "'ll",   "'d"});
    // Words after which an open noun or verb reading becomes a verb. They are matched by spelling,
    // not by class, so contractions have to be listed whole, as ICU delivers them.
    QSet<QString> verbLeaders =
        wordSet({"to",   "will", "would", "shall",   "should", "can",   "could", "may",   "might",
                 "must", "do",   "does",  "did",     "i",      "you",   "he",    "she",   "it",
                 "we",   "they", "don't", "doesn't", "didn't", "won't", "can't", "cannot"});
    QSet<QString> interjections =
        wordSet({"oh",  "ah",  "aha",  "wow",  "ouch", "oops", "hey", "hello", "hi",     "alas",
                 "eh",  "huh", "yeah", "ugh",  "ooh",  "hmm",  "hm",  "um",    "uh",     "mm",
                 "mhm", "erm", "shh",  "psst", "okay", "ok",   "yes", "bye",   "goodbye"});
    // Collapsed spellings of drawn-out hesitations («hmmm» → «hm»).
    QSet<QString> hesitationShapes = wordSet({"hm", "m", "mhm", "um", "uh", "ah", "oh", "erm", "sh", "psst", "ps"});
};

// The sets are built once, on the first call. C++ makes that initialisation thread-safe, and the
// sets are const afterwards, so taggers can share them.
const ClosedClasses& closedClasses()
{
    static const ClosedClasses classes;
    return classes;
}

NLTag nlTag(EnglishWordClass wordClass)
{
    switch (wordClass) {
    case EnglishWordClass::noun:
        return NLTag::noun;
    case EnglishWordClass::verb:
        return NLTag::verb;
    case EnglishWordClass::adjective:
        return NLTag::adjective;
    case EnglishWordClass::adverb:
        return NLTag::adverb;
    case EnglishWordClass::pronoun:
        return NLTag::pronoun;
    case EnglishWordClass::determiner:
        return NLTag::determiner;
    case EnglishWordClass::preposition:
        return NLTag::preposition;
    case EnglishWordClass::conjunction:
        return NLTag::conjunction;
    case EnglishWordClass::number:
        return NLTag::number;
    case EnglishWordClass::interjection:
        return NLTag::interjection;
    case EnglishWordClass::particle:
        return NLTag::particle;
    }
    // Reached only for a value outside the enumerators, which is possible because lookUp casts the
    // table's byte without checking it.
    return NLTag::otherWord;
}

// Joins a surrogate pair into one code point; an unpaired surrogate comes back as its own value.
// The index must lie inside the text.
char32_t scalarAt(const QString& text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    return unit;
}

// Covers line feed, vertical tab, form feed and carriage return, then next line and the line and
// paragraph separators. A tab (0x09) falls just below the first range and does not count.
bool isLineBreak(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// Adds to holdsLineBreak and never resets it, so the caller must start it at false. The flag is
// meaningful only when the result is true, since the walk stops at the first other character.
bool isAllWhitespace(const QString& text, TextRange range, bool& holdsLineBreak)
{
    for (qsizetype index = range.location; index < range.end();) {
        const char32_t scalar = scalarAt(text, index);
        if (!u_isUWhiteSpace(UChar32(scalar)))
            return false;
        holdsLineBreak = holdsLineBreak || isLineBreak(scalar);
        // Code points above 0xFFFF take two UTF-16 units, so stepping by one would land inside a
        // pair.
        index += scalar > 0xFFFF ? 2 : 1;
    }
    return true;
}

QString collapsedRuns(const QString& word)
{
    QString collapsed;
    for (const QChar unit : word) {
        if (collapsed.isEmpty() || collapsed.back() != unit)
            collapsed += unit;
    }
    return collapsed;
}

// The last resort for words that neither the lists nor the table know; noun is the answer when no
// ending fits.
EnglishWordClass bySuffix(const QString& lw)
{
    const auto endsWithAny = [&](std::initializer_list<const char*> endings) {
        for (const char* ending : endings) {
            // At least two characters must precede the ending, so that short words are not
            // mistaken for derived ones: «red» has 3 characters, not more than 2 + 1, and stays a
            // noun, while «string» has 6, more than 3 + 1, and counts as a verb.
            if (lw.size() > qsizetype(qstrlen(ending)) + 1 && lw.endsWith(QLatin1String(ending)))
                return true;
        }
        return false;
    };
    if (endsWithAny({"ly"}))
        return EnglishWordClass::adverb;
    if (endsWithAny({"ing", "ed", "ize", "ise", "ify"}))
        return EnglishWordClass::verb;
    if (endsWithAny({"ous", "ful", "ive", "able", "ible", "less", "ish", "ical", "ic", "ary", "al"}))
        return EnglishWordClass::adjective;
    return EnglishWordClass::noun;
}

// Tries the sources from most to least specific, and the first hit wins. The final suffix rule has
// no condition, so each word leaves with a class.
void classifyWord(Piece& piece, const QString& text)
{
    const ClosedClasses& closed = closedClasses();
    QString lw = text.mid(piece.range.location, piece.range.length).toLower();
    // The lists spell contractions with the ASCII apostrophe; without this, a typographic «don’t»
    // would miss them and the \"n't\" test below.
    lw.replace(QChar(0x2019), QLatin1Char('\''));
    piece.lower = lw;
    const auto set = [&](EnglishWordClass wordClass, unsigned seen = 0) {
        piece.wordClass = wordClass;
        // The chosen class is always added to seen, so after classification has() is true wherever
        // is() is.
        piece.seen = seen | classBit(wordClass);
    };
    if (closed.determiners.contains(lw) || closed.possessives.contains(lw))
        return set(EnglishWordClass::determiner);
    if (closed.pronouns.contains(lw))
        return set(EnglishWordClass::pronoun);
    if (lw == QLatin1String("to"))
        return set(EnglishWordClass::preposition);
    if (closed.prepositions.contains(lw))
        return set(EnglishWordClass::preposition);
    if (closed.conjunctions.contains(lw))
        return set(EnglishWordClass::conjunction);
    if (closed.auxiliaries.contains(lw) || lw.endsWith(QLatin1String("n't")))
        return set(EnglishWordClass::verb);
    // Hesitations are tested before the table: «uhhh» collapses to «uh» and becomes an
    // interjection without a lookup.
    if (closed.interjections.contains(lw) || closed.hesitationShapes.contains(collapsedRuns(lw)))
        return set(EnglishWordClass::interjection);
    if (const auto found = english_word_classes::lookUp(lw))
        return set(found->best, found->seen);
    // «dog's», «James'»: the class of the word it is built on.
    for (const QLatin1String ending : {QLatin1String("'s"), QLatin1String("'")}) {
        // The length test keeps a lone ending from being looked up as an empty word.
        if (lw.size() > ending.size() && lw.endsWith(ending)) {
            if (const auto found = english_word_classes::lookUp(QStringView(lw).chopped(ending.size())))
                return set(found->best == EnglishWordClass::verb ? EnglishWordClass::noun : found->best, found->seen);
        }
    }
    return set(bySuffix(lw));
}

// Judges a mark by its first code point. Only straight quotes need the piece before them, since
// their shape does not show a direction; previous is null at the start of the text.
NLTag markTag(const QString& text, TextRange range, const Piece* previous)
{
    const char32_t scalar = scalarAt(text, range.location);
    if (scalar == U'"' || scalar == U'\'') {
        // A word before the quote has no tag yet and so closes it: in «\"Hi\"» the first quote has
        // no predecessor and opens, the second follows a word and closes.
        const bool opens = !previous || previous->kind == Kind::whitespace || previous->tag == NLTag::openQuote
            || previous->tag == NLTag::openParenthesis || previous->tag == NLTag::dash;
        return opens ? NLTag::openQuote : NLTag::closeQuote;
    }
    if (scalar == U'.' || scalar == U'!' || scalar == U'?' || scalar == U'\u2026')
        return NLTag::sentenceTerminator;
    if (scalar == U',' || scalar == U';' || scalar == U':')
        return NLTag::punctuation;
    switch (u_charType(UChar32(scalar))) {
    case U_START_PUNCTUATION:
        return NLTag::openParenthesis;
    case U_END_PUNCTUATION:
        return NLTag::closeParenthesis;
    // Curly quotes carry their direction in their Unicode category, so “ opens and ” closes
    // whatever stands before them.
    case U_INITIAL_PUNCTUATION:
        return NLTag::openQuote;
    case U_FINAL_PUNCTUATION:
        return NLTag::closeQuote;
    case U_DASH_PUNCTUATION:
        return NLTag::dash;
    case U_DECIMAL_DIGIT_NUMBER:
        return NLTag::number;
    default:
        return NLTag::otherPunctuation;
    }
}

// True if the word can be read as this class at all. Null and non-words give false, so the context
// rules need no checks of their own.
bool has(const Piece* piece, EnglishWordClass wordClass)
{
    return piece && piece->kind == Kind::word && (piece->seen & classBit(wordClass));
}

// True if this is the word's current reading, a stricter question than has() asks of a freshly
// classified word.
bool is(const Piece* piece, EnglishWordClass wordClass)
{
    return piece && piece->kind == Kind::word && piece->wordClass == wordClass;
}

// Settles readings that depend on the neighbours. `previous` and `next` are the neighbouring
// words, or null where punctuation, the text's edge or a non-word stands.
void applyContext(Piece& word, const Piece* previous, const Piece* next, bool sentenceStart, bool clauseEnds)
{
    const ClosedClasses& closed = closedClasses();
    const auto wordClass = word.wordClass;
    const bool nounOrVerb = wordClass == EnglishWordClass::noun || wordClass == EnglishWordClass::verb;

    if (word.lower == QLatin1String("to")) {
        // A verb bit alone is not enough when the next word is currently read as a determiner,
        // pronoun or number. With no next word has() is false, and «to» stays a preposition.
        const bool beforeVerb = has(next, EnglishWordClass::verb) && !is(next, EnglishWordClass::determiner)
            && !is(next, EnglishWordClass::pronoun) && !is(next, EnglishWordClass::number);
        word.wordClass = beforeVerb ? EnglishWordClass::particle : EnglishWordClass::preposition;
        return;
    }
    if (wordClass == EnglishWordClass::preposition && clauseEnds && previous) {
        // «stand by.»: a preposition with nothing to govern is an adverb.
        word.wordClass = EnglishWordClass::adverb;
        return;
    }
    // The remaining rules only choose between open readings; words settled as pronouns,
    // conjunctions and the like pass through unchanged.
    if (!nounOrVerb)
        return;
    // The verb bit is required, so a word known only as a noun keeps its class after «they». In
    // «to walk», with «walk» seen as both, «to» becomes a particle first and «walk» then becomes a
    // verb.
    if (previous && closed.verbLeaders.contains(previous->lower) && (word.seen & classBit(EnglishWordClass::verb))) {
        word.wordClass = EnglishWordClass::verb;
        return;
    }
    const bool afterModifier = is(previous, EnglishWordClass::determiner) || is(previous, EnglishWordClass::adjective);
    if (afterModifier) {
        word.wordClass = EnglishWordClass::noun;
        return;
    }
    if (sentenceStart && has(&word, EnglishWordClass::verb) && is(next, EnglishWordClass::determiner)) {
        // «Wind the clock»: an imperative.
        word.wordClass = EnglishWordClass::verb;
        return;
    }
    // A noun that can also be an adjective gives way before another noun. If that next word may be
    // a verb, this one could be its subject, so the reading is left alone.
    if (has(&word, EnglishWordClass::adjective) && is(next, EnglishWordClass::noun)
        && !has(next, EnglishWordClass::verb))
        word.wordClass = EnglishWordClass::adjective;
}

} // namespace

// Owns the ICU handle, which stays null until the first text that needs breaking.
struct IcuLexicalClassTagger::BreakIterator {
    UBreakIterator* iterator = nullptr;
    ~BreakIterator()
    {
        if (iterator)
            ubrk_close(iterator);
    }
};

IcuLexicalClassTagger::IcuLexicalClassTagger()
    : m_breaks(std::make_unique<BreakIterator>())
{
}

// Defaulted here, where BreakIterator is complete; unique_ptr cannot delete an incomplete type.
IcuLexicalClassTagger::~IcuLexicalClassTagger() = default;

void IcuLexicalClassTagger::setText(const QString& text)
{
    // The iterator reads the characters in place instead of copying them, so it must be given the
    // member's buffer, not the caller's.
    m_text = text;
    m_ranges.clear();
    // ICU counts in int32_t. Empty or longer text ends here with no ranges, the old ones having
    // been cleared.
    if (text.isEmpty() || text.size() > std::numeric_limits<int32_t>::max())
        return;

    UErrorCode status = U_ZERO_ERROR;
    const auto* units = reinterpret_cast<const UChar*>(m_text.utf16());
    // Opening loads the break rules, so an existing iterator is only pointed at the new text.
    if (!m_breaks->iterator)
        m_breaks->iterator = ubrk_open(UBRK_WORD, "en", units, int32_t(m_text.size()), &status);
    else
        ubrk_setText(m_breaks->iterator, units, int32_t(m_text.size()), &status);
    if (U_FAILURE(status) || !m_breaks->iterator) {
        // Dropping the iterator after a failure makes the next setText open a fresh one.
        if (m_breaks->iterator)
            ubrk_close(m_breaks->iterator);
        m_breaks->iterator = nullptr;
        // Without break rules the whole text is one untagged range.
        m_ranges.push_back({{0, m_text.size()}, std::nullopt});
        return;
    }

    std::vector<Piece> pieces;
    UBreakIterator* breaks = m_breaks->iterator;
    int32_t start = ubrk_first(breaks);
    // Consecutive boundaries enclose one range: «Hi there» has boundaries 0, 2, 3 and 8, giving
    // the ranges 0–2, 2–3 and 3–8.
    for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; start = end, end = ubrk_next(breaks)) {
        const TextRange range{start, end - start};
        // The status describes the boundary just returned, which ends this range, so it must be
        // read before the next ubrk_next.
        const int32_t rule = ubrk_getRuleStatus(breaks);
        bool lineBreak = false;
        // Tested before the status, because ICU gives whitespace and punctuation the same one.
        if (isAllWhitespace(m_text, range, lineBreak)) {
            if (!pieces.empty() && pieces.back().kind == Kind::whitespace) {
                pieces.back().range.length += range.length;
                // One line break anywhere makes the whole joined range a paragraph break, and
                // later spaces do not undo that.
                if (lineBreak)
                    pieces.back().tag = NLTag::paragraphBreak;
            } else {
                Piece piece{range, Kind::whitespace, lineBreak ? NLTag::paragraphBreak : NLTag::whitespace, {}, {}, 0};
                pieces.push_back(std::move(piece));
            }
            continue;
        }
        Piece piece;
        piece.range = range;
        if (rule >= UBRK_WORD_NUMBER && rule < UBRK_WORD_NUMBER_LIMIT) {
            piece.kind = Kind::number;
            piece.tag = NLTag::number;
        } else if (rule >= UBRK_WORD_LETTER) {
            piece.kind = Kind::word;
            classifyWord(piece, m_text);
        } else {
            piece.kind = Kind::mark;
            piece.tag = markTag(m_text, range, pieces.empty() ? nullptr : &pieces.back());
        }
        pieces.push_back(std::move(piece));
    }

    // Context: each word sees its nearest neighbours when only whitespace stands between.
    const auto neighbourWord = [&](qsizetype index, int step) -> const Piece* {
        qsizetype at = index + step;
        if (at >= 0 && at < qsizetype(pieces.size()) && pieces[at].kind == Kind::whitespace)
            at += step;
        if (at < 0 || at >= qsizetype(pieces.size()) || pieces[at].kind != Kind::word)
            return nullptr;
        return &pieces[at];
    };
    // Looks back past spaces and opening marks: in «He left. (Wind the clock)» the parenthesis and
    // the space are skipped, and the full stop decides.
    const auto startsSentence = [&](qsizetype index) {
        for (qsizetype at = index - 1; at >= 0; --at) {
            if (pieces[at].kind == Kind::whitespace || pieces[at].tag == NLTag::openQuote
                || pieces[at].tag == NLTag::openParenthesis)
                continue;
            return pieces[at].tag == NLTag::sentenceTerminator || pieces[at].tag == NLTag::paragraphBreak;
        }
        return true;
    };
    // Nothing but punctuation or the text's end follows; a full stop glued to the word and
    // followed by more words marks an abbreviation («vs. Jones»), not the end.
    const auto endsClause = [&](qsizetype index) {
        qsizetype at = index + 1;
        const qsizetype count = qsizetype(pieces.size());
        // The space must be a plain one: a paragraph break after the full stop does end the
        // clause.
        if (at < count && pieces[at].kind == Kind::mark && scalarAt(m_text, pieces[at].range.location) == U'.'
            && at + 2 < count && pieces[at + 1].kind == Kind::whitespace && pieces[at + 1].tag == NLTag::whitespace
            && pieces[at + 2].kind == Kind::word)
            return false;
        if (at < count && pieces[at].kind == Kind::whitespace)
            ++at;
        return at >= count || pieces[at].kind == Kind::mark;
    };
    // Runs left to right, so the previous word has its final class while the next one still has
    // its provisional class. Another direction would change the results.
    for (qsizetype index = 0; index < qsizetype(pieces.size()); ++index) {
        Piece& piece = pieces[index];
        if (piece.kind != Kind::word)
            continue;
        applyContext(piece, neighbourWord(index, -1), neighbourWord(index, +1), startsSentence(index),
                     endsClause(index));
    }

    // One range per piece, in text order and without gaps.
    m_ranges.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        std::optional<NLTag> tag = piece.tag;
        if (piece.kind == Kind::word)
            tag = piece.wordClass ? std::optional<NLTag>(nlTag(*piece.wordClass)) : std::nullopt;
        m_ranges.push_back({piece.range, tag});
    }
}

// Stops as soon as visit returns false. visit must not call setText on the same tagger, as that
// would change the vector being walked.
void IcuLexicalClassTagger::enumerateWords(const std::function<bool(const TaggedRange&)>& visit) const
{
    for (const TaggedRange& range : m_ranges) {
        if (!visit(range))
            return;
    }
}

std::unique_ptr<LexicalClassTagger> makeEnglishLexicalClassTagger()
{
    return std::make_unique<IcuLexicalClassTagger>();
}

} // namespace lumavoce
