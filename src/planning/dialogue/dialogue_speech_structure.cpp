/*
 * Cuts a passage into paragraph and dialogue blocks wherever a line opens with a speaker label: a
 * name, a colon and an opening quotation mark. blocks() takes the labels from speakerAnchors(),
 * treats the text from one label to the next as one extent, and asks narrationStart() whether
 * prose after the quotation should leave the dialogue block. leadingSpeakerLabel() uses the same
 * anchors to find the colon of a label that opens a text. Positions are UTF-16 offsets. The shared
 * state is constant: the tables below and one expression compiled on first use.
 */
#include "planning/dialogue/dialogue_speech_structure.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <array>
#include <vector>

namespace lumavoce::DialogueSpeechStructure {

namespace {

// speakerAnchors() depends on the group numbers: 1 is the name, 2 the colon, 3 the opening
// quotation mark. A bracketed stage direction may stand on either side of the colon and stays
// outside the groups, so Anna (softly): "Hi" gives Anna as the name.
const QString& speakerLabelPattern()
{
    static const QString pattern = QString::fromUtf8(
        R"re((?m)^[\t\p{Zs}]*([\p{L}][\p{L}\p{M}.'’\-\t\p{Zs}]{0,63}?))re"
        R"re((?:[\t\p{Zs}]+(?:\([\p{L}\p{M}\p{N},.'’\-\t\p{Zs}]{1,64}\)|\[[\p{L}\p{M}\p{N},.'’\-\t\p{Zs}]{1,64}\]))?)re"
        R"re(([:：])[\t\p{Zs}]*)re"
        R"re((?:(?:\([\p{L}\p{M}\p{N},.'’\-\t\p{Zs}]{1,64}\)|\[[\p{L}\p{M}\p{N},.'’\-\t\p{Zs}]{1,64}\])[\t\p{Zs}]+)?)re"
        R"re((["'“„«»‘‚‹「『]))re");
    return pattern;
}

// Absent for the life of the process when the pattern does not compile: then nothing is a label.
const std::optional<RegularExpression>& speakerLabelExpression()
{
    static const std::optional<RegularExpression> expression = []() -> std::optional<RegularExpression> {
        auto compiled = makeRegularExpression(speakerLabelPattern());
        if (!compiled)
            return std::nullopt;
        return *compiled;
    }();
    return expression;
}

// Lower-case words accepted inside a name, matched exactly and only between its first and last
// word.
const QStringList nameParticles = {
    QStringLiteral("de"),  QStringLiteral("del"), QStringLiteral("della"), QStringLiteral("di"),
    QStringLiteral("da"),  QStringLiteral("do"),  QStringLiteral("dos"),   QStringLiteral("das"),
    QStringLiteral("du"),  QStringLiteral("des"), QStringLiteral("van"),   QStringLiteral("von"),
    QStringLiteral("der"), QStringLiteral("den"), QStringLiteral("la"),    QStringLiteral("le"),
};

// Compared with the end of the joined words, so compounds such as 说道 need their own entry: they do
// not end with 说.
const QStringList chineseSpeechVerbs = {
    QStringLiteral("说"),   QStringLiteral("說"),   QStringLiteral("说道"), QStringLiteral("說道"),
    QStringLiteral("问"),   QStringLiteral("問"),   QStringLiteral("问道"), QStringLiteral("問道"),
    QStringLiteral("答道"), QStringLiteral("回答"), QStringLiteral("表示"),
};

// These count only when the phrase also contains は or が.
const QStringList japaneseSpeechVerbs = {
    QStringLiteral("言った"),     QStringLiteral("言いました"), QStringLiteral("言う"),       QStringLiteral("答えた"),
    QStringLiteral("答えました"), QStringLiteral("尋ねた"),     QStringLiteral("尋ねました"), QStringLiteral("聞いた"),
    QStringLiteral("聞きました"), QStringLiteral("話した"),     QStringLiteral("話しました"),
};

// Matched only after a space, so one of these words standing alone is not taken for a speech
// phrase.
const QStringList hindiSpeechVerbs = {
    QStringLiteral("कहा"),  QStringLiteral("पूछा"),   QStringLiteral("बोला"),
    QStringLiteral("बोली"), QStringLiteral("बताया"), QStringLiteral("जवाब दिया"),
};

// Single-unit marks; a character matches one only when it is exactly that mark (a mark with a
// combining scalar after it is another character).
constexpr std::array<std::pair<char16_t, char16_t>, 11> quotationPairs{{
    {u'"', u'"'},
    {u'\'', u'\''},
    {u'“', u'”'},
    {u'„', u'“'},
    {u'«', u'»'},
    {u'»', u'«'},
    {u'‘', u'’'},
    {u'‚', u'‘'},
    {u'‹', u'›'},
    {u'「', u'」'},
    {u'『', u'』'},
}};
constexpr std::u16string_view apostrophes = u"’'";
// None of these opens a pair in quotationPairs, so one that is not awaited has no partner.
constexpr std::u16string_view closingQuotes = u"”’›」』";
// Marks stepped over backwards from a closing quotation mark to reach the punctuation that ends
// the quoted clause.
constexpr std::u16string_view quoteClosers = u"”“»«’›\"')]}」』】）";
constexpr std::u16string_view clausePunctuation = u".!?…;:,。！？；：，、।॥";

// The one UTF-16 unit of a single-unit character, or 0.
char16_t singleUnit(const QStringView character)
{
    return character.size() == 1 ? character.at(0).unicode() : u'\0';
}

bool isOneOf(const QStringView character, std::u16string_view set)
{
    const char16_t unit = singleUnit(character);
    return unit != u'\0' && set.find(unit) != std::u16string_view::npos;
}

// Some marks open one pair and close another, as “ does, so a caller must test for an awaited
// closing mark before asking here.
std::optional<char16_t> closingQuote(const QStringView character)
{
    const char16_t unit = singleUnit(character);
    for (const auto& [open, close] : quotationPairs) {
        if (unit != u'\0' && unit == open)
            return close;
    }
    return std::nullopt;
}

char32_t firstScalar(const QStringView character)
{
    return character.isEmpty() ? 0 : QStringView(character).toUcs4().value(0);
}

bool isLetterCharacter(const QStringView character)
{
    return !character.isEmpty() && isAlphabetic(firstScalar(character));
}

bool isWhitespaceCharacter(const QStringView character)
{
    return !character.isEmpty() && hasWhiteSpaceProperty(firstScalar(character));
}

// The view points into the caller's text, which must outlive the token; the location counts from
// the start of that text.
struct Token {
    QStringView character;
    qint64 location = 0;
    qint64 length = 0;
};

// None when nothing but whitespace is left, which lets callers drop empty pieces. The result keeps
// the coordinates of `text`.
std::optional<SourceRange> trimmed(const QString& text, qint64 location, qint64 length)
{
    if (length <= 0)
        return std::nullopt;
    const TextRange range = trimmedRange(text, {location, length});
    if (range.isEmpty())
        return std::nullopt;
    return SourceRange{range.location, range.length};
}

std::optional<char32_t> firstLetterScalar(const QString& word)
{
    for (char32_t scalar : word.toUcs4()) {
        if (isLetterOrMark(scalar))
            return scalar;
    }
    return std::nullopt;
}

} // namespace

// Tells narration such as 他说 from a name. Its letters have no case, so isSpeakerNameWord() would
// accept it, and the quotation after the colon would get a false speaker.
bool isSpeechVerbPhrase(const QStringList& words)
{
    const QString joined = words.join(QString());
    for (const QString& verb : chineseSpeechVerbs) {
        if (joined.endsWith(verb))
            return true;
    }
    if (joined.contains(u'は') || joined.contains(u'が')) {
        for (const QString& verb : japaneseSpeechVerbs) {
            if (joined.endsWith(verb))
                return true;
        }
    }
    const QString spaced = words.join(QLatin1Char(' '));
    for (const QString& verb : hindiSpeechVerbs) {
        if (spaced.endsWith(QLatin1Char(' ') + verb))
            return true;
    }
    return false;
}

bool isSpeakerNameWord(qsizetype index, const QString& word, const QStringList& words)
{
    if (index != 0 && index != words.size() - 1 && nameParticles.contains(word))
        return true;
    // Elided prefixes: in d'Arc the unit at index 2 is a capital, so the word passes although its
    // first letter is lower case.
    if (word.size() > 2 && (word.at(0) == u'd' || word.at(0) == u'l') && (word.at(1) == u'\'' || word.at(1) == u'’')
        && generalCategory(scalarAt(word, 2)) == GeneralCategory::uppercaseLetter)
        return true;
    const auto scalar = firstLetterScalar(word);
    if (!scalar)
        return false;
    switch (generalCategory(*scalar)) {
    case GeneralCategory::uppercaseLetter:
    case GeneralCategory::titlecaseLetter:
        return true;
    case GeneralCategory::lowercaseLetter:
        return false;
    default:
        break;
    }
    // Letters of caseless scripts (Han, kana, Devanagari, Arabic) map to themselves.
    const QString alone = QString::fromUcs4(&*scalar, 1);
    return uppercased(alone) == lowercased(alone);
}

namespace {

// Whether some colon is followed, past spaces and tabs, by a quotation mark or the bracket of a
// stage direction: every label the pattern finds has one. Most texts have none and skip it.
bool mayHoldSpeakerLabel(const QString& text)
{
    // Must hold every mark of the pattern's third group plus the two brackets; a mark missing here
    // would hide its labels before the expression runs.
    const auto isQuote = [](char16_t unit) {
        switch (unit) {
        case u'"':
        case u'\'':
        case u'(':
        case u'[':
        case u'\u201C':
        case u'\u201E':
        case u'\u00AB':
        case u'\u00BB':
        case u'\u2018':
        case u'\u201A':
        case u'\u2039':
        case u'\u300C':
        case u'\u300E':
            return true;
        default:
            return false;
        }
    };
    const qsizetype length = text.size();
    for (qsizetype index = 0; index < length; ++index) {
        const char16_t unit = text.at(index).unicode();
        if (unit != u':' && unit != u'\uFF1A')
            continue;
        qsizetype next = index + 1;
        // A line break ends this skip, as the pattern also wants the quotation mark on the colon's
        // line.
        while (next < length
               && (text.at(next) == u' ' || text.at(next) == u'\t'
                   || (text.at(next).unicode() >= 0x80 && isSeparator(text.at(next).unicode()))))
            ++next;
        if (next < length && isQuote(text.at(next).unicode()))
            return true;
    }
    return false;
}

} // namespace

// Anchors come in text order. For Anna: "Hi" the start is 0, the separator is at 4 with length 1,
// and the opening quotation mark is at 6.
std::vector<Anchor> speakerAnchors(const QString& text)
{
    std::vector<Anchor> anchors;
    const auto& expression = speakerLabelExpression();
    if (!expression || !mayHoldSpeakerLabel(text))
        return anchors;
    for (const RegularExpressionMatch& match : expression->allMatches(text)) {
        const QStringList words = splitAtWhitespace(match.captured(1));
        // More than six words is taken for a sentence, not a name.
        if (words.isEmpty() || words.size() > 6 || isSpeechVerbPhrase(words))
            continue;
        bool allNames = true;
        for (qsizetype i = 0; i < words.size() && allNames; ++i)
            allNames = isSpeakerNameWord(i, words.at(i), words);
        // One failing word rejects the label: Then he said: "Go" stops at the lower-case "he".
        if (!allNames)
            continue;
        // None of the three groups is optional in the pattern, so each has a range in every match.
        const TextRange separator = *match.groupRange(2);
        anchors.push_back(Anchor{match.groupRange(1)->location, match.groupRange(3)->location,
                                 SourceRange{separator.location, separator.length}});
    }
    return anchors;
}

// True for text that starts with a letter, or with a balanced bracket holding a letter, as in
// (laughing) He left. A further quotation mark or (1) is not narration.
bool beginsNarration(const QString& text)
{
    std::vector<TextRange> characters;
    forEachComposedCharacter(text, [&](TextRange range) {
        characters.push_back(range);
        return true;
    });
    if (characters.empty())
        return false;
    const auto at = [&](std::size_t i) { return QStringView(text).mid(characters[i].location, characters[i].length); };
    if (isLetterCharacter(at(0)))
        return true;
    const char16_t first = singleUnit(at(0));
    if (first != u'(' && first != u'[')
        return false;
    // Closing brackets still awaited, innermost last, so nested and mixed brackets must close in
    // order.
    std::vector<char16_t> expected;
    bool sawLetter = false;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char16_t unit = singleUnit(at(i));
        if (unit == u'(' || unit == u'[') {
            expected.push_back(unit == u'(' ? u')' : u']');
        } else if (unit == u')' || unit == u']') {
            if (expected.empty() || expected.back() != unit)
                return false;
            expected.pop_back();
            // The outermost bracket decides; what follows it is not examined.
            if (expected.empty())
                return sawLetter;
        } else if (isLetterCharacter(at(i))) {
            sawLetter = true;
        }
    }
    return false;
}

// Finds where prose resumes after the first complete quotation, or none when the extent should
// stay whole. In Anna: "Hi." She left. the quotation opens at 6 and closes at 10, a full stop
// precedes the close and a space follows it, so the result is 12.
std::optional<qint64> narrationStart(const QString& text, qint64 extentStart, qint64 extentEnd, qint64 openingQuote)
{
    Q_UNUSED(extentStart);
    std::vector<Token> tokens;
    const QString scanned = text.mid(openingQuote, extentEnd - openingQuote);
    forEachComposedCharacter(scanned, [&](TextRange range) {
        tokens.push_back(Token{QStringView(text).mid(openingQuote + range.location, range.length),
                               openingQuote + range.location, range.length});
        return true;
    });

    std::vector<char16_t> expected;
    std::optional<std::size_t> firstClose;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QStringView character = tokens[i].character;
        const char16_t unit = singleUnit(character);
        if (i > 0 && isOneOf(character, apostrophes) && isLetterCharacter(tokens[i - 1].character)) {
            // Inside a word (don’t) it is no quotation mark; after one (the Joneses’) only when
            // it closes what is open.
            const bool letterFollows = i + 1 < tokens.size() && isLetterCharacter(tokens[i + 1].character);
            // In “the Joneses’ house” the awaited mark is ”, so ’ is passed over instead of ending
            // the search as a stray mark.
            if (letterFollows || expected.empty() || expected.back() != unit)
                continue;
        }
        // Closing is tested before opening because a straight quotation mark does both; otherwise
        // the second one would be pushed and nothing would ever balance.
        if (!expected.empty() && expected.back() == unit && unit != u'\0') {
            expected.pop_back();
            // Only the first outermost close is kept, but the scan runs on, since later quotations
            // in the extent must balance too.
            if (expected.empty() && !firstClose)
                firstClose = i;
        } else if (const auto close = closingQuote(character)) {
            expected.push_back(*close);
        } else if (isOneOf(character, closingQuotes)) {
            return std::nullopt; // a stray closing mark
        }
    }
    if (!expected.empty() || !firstClose)
        return std::nullopt;

    const std::size_t c = *firstClose;
    // Text joined directly to the closing mark, such as a dash, keeps the extent whole.
    if (c + 1 >= tokens.size() || !isWhitespaceCharacter(tokens[c + 1].character))
        return std::nullopt;
    std::size_t t = 0;
    // Zero means not found, as index 0 is the opening mark itself. A close needs an earlier
    // opening, so c is at least 1 and c - 1 cannot wrap.
    for (std::size_t i = c - 1; i >= 1 && i < c; --i) {
        if (!isWhitespaceCharacter(tokens[i].character) && !isOneOf(tokens[i].character, quoteClosers)) {
            t = i;
            break;
        }
    }
    // Without clause punctuation the quotation is part of a longer sentence: "Exit" glowed is not
    // split, while "Hi," she said is.
    if (t == 0 || !isOneOf(tokens[t].character, clausePunctuation))
        return std::nullopt;

    const qint64 tailStart = tokens[c].location + tokens[c].length;
    const auto tail = trimmed(text, tailStart, extentEnd - tailStart);
    if (!tail)
        return std::nullopt;
    if (!beginsNarration(text.mid(tail->location, tail->length)))
        return std::nullopt;
    return tail->location;
}

// None means an unusable range or no label at all. Otherwise the pieces are in text order, do not
// overlap, and leave out the whitespace between them.
std::optional<QList<Block>> blocks(const QString& text, const SourceRange& range)
{
    // Subtracting from the size avoids the overflow that adding location and length could cause.
    if (range.length <= 0 || range.location < 0 || range.location > text.size() - range.length)
        return std::nullopt;
    const TextRange asked{static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length)};
    // A range that cuts through a composed character is refused, so no piece starts or ends inside
    // one at the outer edges.
    if (composedCharacterRange(text, asked) != asked)
        return std::nullopt;
    const QString blockText = text.mid(asked.location, asked.length);
    const std::vector<Anchor> anchors = speakerAnchors(blockText);
    if (anchors.empty())
        return std::nullopt;

    QList<Block> pieces;
    // Anchors count from the start of blockText; adding range.location turns them back into
    // positions in `text`. With a range at 100, Anna: "Hi." She left. gives dialogue at 100,
    // length 11, and a paragraph at 112, length 9.
    const auto emit = [&](std::optional<SourceRange> piece, ReadingStructuralRole role) {
        if (piece)
            pieces.append(Block{{piece->location + range.location, piece->length}, role});
    };
    // Text before the first label is narration; when the label comes first the length is 0 and
    // nothing is added.
    emit(trimmed(blockText, 0, anchors.front().start), ReadingStructuralRole::paragraph);
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const qint64 start = anchors[i].start;
        const qint64 end = i + 1 < anchors.size() ? anchors[i + 1].start : blockText.size();
        const auto narration = narrationStart(blockText, start, end, anchors[i].openingQuote);
        // With no clear return to narration, everything up to the next label stays dialogue.
        if (!narration) {
            emit(trimmed(blockText, start, end - start), ReadingStructuralRole::dialogue);
            continue;
        }
        emit(trimmed(blockText, start, *narration - start), ReadingStructuralRole::dialogue);
        emit(trimmed(blockText, *narration, end - *narration), ReadingStructuralRole::paragraph);
    }
    return pieces;
}

// Gives the colon's range only when nothing but whitespace precedes the first label; a label
// further down does not count.
std::optional<SourceRange> leadingSpeakerLabel(const QString& text)
{
    const std::vector<Anchor> anchors = speakerAnchors(text);
    if (anchors.empty())
        return std::nullopt;
    const Anchor& first = anchors.front();
    if (!isBlank(text.left(first.start)))
        return std::nullopt;
    return first.separator;
}

} // namespace lumavoce::DialogueSpeechStructure
