/*
 * Finds maths written inline in ordinary text and returns the spans to replace with spoken words
 * from a language's vocabulary. Text that passes a quick scan for maths signs is cut into tokens,
 * with code spans, web addresses, file names, dates and paths masked as barriers first. From a
 * token that can open an expression, a recursive-descent parser collects edits over a bounded
 * window, and the stretch is spoken only if something in it clearly is maths. The path guard runs
 * the same tokeniser and parser on a single word, with the guards off. Calls share no state but
 * the constant table of token kinds.
 */
#include "planning/math/contextual_math_speech.h"

#include "planning/math/math_vocabulary.h"
#include "platform/text/graphemes.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <algorithm>

namespace lumavoce::ContextualMathSpeech {

namespace {

using Case = Kind::Case;

// Character classes on single UTF-16 units; a surrogate half is never whitespace, digit or letter.
bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}
// ASCII is answered here (its white space is TAB to CR and SPACE; its only letters are A-Z and
// a-z, its only digits 0-9, and it has no marks); other units ask the Unicode properties.
bool isWhitespaceUnitHere(char16_t unit)
{
    if (unit < 0x80)
        return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
    return isWhitespaceUnit(unit);
}
bool isDigit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'0' && unit <= u'9';
    return !isSurrogate(unit) && isDecimalDigit(unit);
}
bool isLetterUnit(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    return !isSurrogate(unit) && isLetterOrMark(unit);
}
// A mark by itself, such as a combining accent. The tokeniser makes it an invalid continuation, so
// x followed by U+0304 fails its stretch instead of being read as a plain x.
bool isNonBase(char16_t unit)
{
    return unit >= 0x80 && !isSurrogate(unit) && isMark(unit);
}
// ¹, ² and ³ lie in Latin-1, apart from the block with the others, hence the separate tests. The
// range also takes in raised signs, brackets and the letter U+207F (ⁿ), not just digits.
bool isSuperscript(char16_t unit)
{
    return unit == 0x00B9 || unit == 0x00B2 || unit == 0x00B3 || (unit >= 0x2070 && unit <= 0x207F);
}
// What a word run may hold. U+207F (ⁿ) is a letter by its Unicode category; leaving superscripts
// out ends the run of "xⁿ" after x, so that the raised part becomes a token of its own.
bool isWordLetter(char16_t unit)
{
    return isLetterUnit(unit) && !isNonBase(unit) && !isSuperscript(unit);
}
bool isAsciiLetter(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}
bool isAsciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}
bool isAsciiAlphanumeric(char16_t unit)
{
    return isAsciiLetter(unit) || isAsciiDigit(unit);
}

constexpr char16_t piUnit = 0x03C0;

// A higher precedence binds tighter: 5 for relations, 10 for sums, 20 for products. `isExplicit`
// marks a sign that makes a stretch count as maths wherever it joins two operands; the parser asks
// more of the others.
Kind operation(const char16_t* key, int precedence, bool isExplicit)
{
    return Kind{Case::operation, QString::fromUtf16(key), precedence, isExplicit};
}

// The table of token kinds, built once: tokens point into it instead of copying keys.
struct OperatorKinds {
    Kind plus = operation(u"plus", 10, true);
    // Two kinds share the key "minus", as two share "dividedBy": they are spoken alike, but the
    // ASCII "-" and "/" count as maths only with white space on both sides. "3-4" alone stays as
    // it is, "3 - 4" is read.
    Kind hyphenMinus = operation(u"minus", 10, false);
    Kind minusSign = operation(u"minus", 10, true);
    Kind plusMinus = operation(u"plusMinus", 10, true);
    Kind times = operation(u"times", 20, true);
    Kind slash = operation(u"dividedBy", 20, false);
    Kind division = operation(u"dividedBy", 20, true);
    Kind equals = operation(u"equals", 5, true);
    Kind notEqual = operation(u"notEqual", 5, true);
    Kind lessThan = operation(u"lessThan", 5, true);
    Kind lessOrEqual = operation(u"lessOrEqual", 5, true);
    Kind greaterThan = operation(u"greaterThan", 5, true);
    Kind greaterOrEqual = operation(u"greaterOrEqual", 5, true);
    Kind approximately = operation(u"approximately", 5, true);
    Kind barrier{Case::barrier, {}, 0, false};
    Kind number{Case::number, {}, 0, false};
    Kind identifier{Case::identifier, {}, 0, false};
    Kind invalidContinuation{Case::invalidContinuation, {}, 0, false};
    Kind squared{Case::superscript, QStringLiteral("squared"), 0, false};
    Kind cubed{Case::superscript, QStringLiteral("cubed"), 0, false};
    Kind left{Case::left, {}, 0, false};
    Kind right{Case::right, {}, 0, false};
    Kind power{Case::power, {}, 0, false};
    Kind root{Case::root, {}, 0, false};
    Kind infinity{Case::constant, QStringLiteral("infinity"), 0, false};
    Kind pi{Case::constant, QStringLiteral("pi"), 0, false};
};

// Once built, the table stays until the program exits, which is why a Token can hold a bare
// pointer to its kind. A function-local static is initialised once even when several threads
// arrive together.
const OperatorKinds& operators()
{
    static const OperatorKinds kinds;
    return kinds;
}

// ---- guards -------------------------------------------------------------------------------

void protectCodeSpans(const QString& text, std::vector<bool>& protectedUnits)
{
    // Marks back-quoted spans, quotes included. A span closes at the next run of back quotes at
    // least as long as the opening one, so after "``" a single "`" is passed over. Without a
    // closing run, all the rest of the text is protected. `protectedUnits` must hold one flag per
    // UTF-16 unit of `text`.
    const qsizetype length = text.size();
    qsizetype index = 0;
    while (index < length) {
        if (text.at(index) != u'`') {
            ++index;
            continue;
        }
        const qsizetype open = index;
        while (index < length && text.at(index) == u'`')
            ++index;
        const qsizetype width = index - open;
        qsizetype closeEnd = -1;
        qsizetype scan = index;
        while (scan < length) {
            if (text.at(scan) != u'`') {
                ++scan;
                continue;
            }
            const qsizetype runStart = scan;
            while (scan < length && text.at(scan) == u'`')
                ++scan;
            if (scan - runStart >= width) {
                closeEnd = scan;
                break;
            }
        }
        const qsizetype end = closeEnd < 0 ? length : closeEnd;
        std::fill(protectedUnits.begin() + open, protectedUnits.begin() + end, true);
        index = end;
    }
}

// "\.[A-Za-z][A-Za-z0-9]{0,9}[\)\]\"',;.!?]*$" found in the word, decided from its end: the
// trailing punctuation run, then a run of 1 to 10 ASCII letters and digits that starts with a
// letter and directly follows a ".".
bool looksLikeFileName(QStringView word)
{
    const auto isTrailing = [](char16_t unit) {
        return unit == u')' || unit == u']' || unit == u'"' || unit == u'\'' || unit == u',' || unit == u';'
            || unit == u'.' || unit == u'!' || unit == u'?';
    };
    qsizetype end = word.size();
    while (end > 0 && isTrailing(word.at(end - 1).unicode()))
        --end;
    qsizetype start = end;
    while (start > 0 && isAsciiAlphanumeric(word.at(start - 1).unicode()))
        --start;
    const qsizetype run = end - start;
    // The length test comes first because an empty run can leave `start` at the end of the word,
    // where `at` would be out of range. "notes.txt," loses its comma and matches on "txt"; "3.14"
    // does not match, as its run starts with a digit.
    return run >= 1 && run <= 10 && isAsciiLetter(word.at(start).unicode()) && start > 0 && word.at(start - 1) == u'.';
}

// "(?<![0-9])[0-9]{1,4}([-\/])[0-9]{1,2}\1[0-9]{1,4}(?![0-9])" found in the word: three whole
// digit runs of 1-4, 1-2 and 1-4 digits joined by the same "-" or "/".
bool looksLikeDate(QStringView word)
{
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Run> runs;
    for (qsizetype index = 0; index < word.size();) {
        if (!isAsciiDigit(word.at(index).unicode())) {
            ++index;
            continue;
        }
        const qsizetype start = index;
        while (index < word.size() && isAsciiDigit(word.at(index).unicode()))
            ++index;
        runs.push_back({start, index});
    }
    // Tries each three neighbouring runs; the sum `first + 2` avoids an unsigned underflow when
    // there are fewer than three. "2024-01-15" has runs of 4, 2 and 2 digits, one unit apart, and
    // matches; "2024-01/15" fails on its second separator.
    for (size_t first = 0; first + 2 < runs.size(); ++first) {
        const Run& a = runs[first];
        const Run& b = runs[first + 1];
        const Run& c = runs[first + 2];
        const qsizetype la = a.end - a.start, lb = b.end - b.start, lc = c.end - c.start;
        if (la > 4 || lb > 2 || lc > 4 || b.start != a.end + 1 || c.start != b.end + 1)
            continue;
        const QChar separator = word.at(a.end);
        if ((separator == u'-' || separator == u'/') && word.at(b.end) == separator)
            return true;
    }
    return false;
}

bool hasLetter(QStringView text)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        char32_t scalar = text.at(index).unicode();
        if (QChar::isHighSurrogate(scalar) && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
            scalar = QChar::surrogateToUcs4(char16_t(scalar), text.at(++index).unicode());
        if (isLetterOrMark(scalar))
            return true;
    }
    return false;
}

// `afterDigit` tells that the last character before the word, on the same line, is a digit: in "10
// /2" the "/2" is then a division and no path. A lone "/" is no path either, being a single
// character without a letter.
bool isPathLike(QStringView word, bool afterDigit)
{
    if (word.contains(u'\\'))
        return true;
    if (word.startsWith(u'/') && !afterDigit && composedCharacterCount(word.toString()) >= 2)
        return true;
    if (word.startsWith(u"./") || word.startsWith(u"../") || word.startsWith(u"~/"))
        return true;
    // A slash together with a letter means a path ("a/b"), unless the word as a whole reads as a
    // relation, as "x/y=2" does.
    return word.contains(u'/') && hasLetter(word) && !isSelfContainedRelation(word.toString());
}

// Whether the text holds something that can make a stretch count as maths: an operator that
// always does, a superscript, a power, a root, a constant, or a "-", "/", "x" or "X" with
// white space on both sides. Text without any is passed over before it is tokenised.
bool mayHoldMath(const QString& text)
{
    // This has to list each sign that can set `sawMath` in the parser: text whose only sign is
    // missing here would not reach the tokeniser. A needless hit costs time but changes no result.
    // "!=" is covered by its "=".
    const qsizetype length = text.size();
    for (qsizetype index = 0; index < length; ++index) {
        switch (text.at(index).unicode()) {
        case u'+':
        case u'*':
        case u'=':
        case u'<':
        case u'>':
        case u'^':
        case 0x00B1:
        case 0x00B2:
        case 0x00B3:
        case 0x00D7:
        case 0x00F7:
        case 0x03C0:
        case 0x2212:
        case 0x221A:
        case 0x221E:
        case 0x2248:
        case 0x2260:
        case 0x2264:
        case 0x2265:
            return true;
        case u'-':
        case u'/':
        case u'x':
        case u'X':
            if (index > 0 && index + 1 < length && isWhitespaceUnitHere(text.at(index - 1).unicode())
                && isWhitespaceUnitHere(text.at(index + 1).unicode()))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// ---- parser -------------------------------------------------------------------------------

struct Edit {
    // A word is looked up by its key, a variable is spoken by its letter name, and a power
    // replaces caret, sign and exponent as one span. Numbers get no edit outside an exponent, so
    // they stay in the text as written.
    enum class Content { word, variable, power };
    SourceRange range;
    Content content = Content::word;
    QString value;               // vocabulary key, raw letters, or the exponent
    std::optional<QString> sign; // a power's sign key
};

// Precedence-climbing parser for the stretch of tokens that begins at `start`. It refers to the
// caller's token list and text, so both must outlive it. One instance serves one attempt: after a
// failure, `edits` and `sawMath` still hold what was gathered up to there and must not be used.
struct MathExpressionParser {
    const std::vector<Token>& tokens;
    const QString& units;
    qsizetype start = 0;
    qsizetype position = 0;
    qsizetype furthestPosition = 0;
    // Set by what is clearly maths, such as an explicit operator between operands, a power, a root
    // or a constant. "is" and "3-4" parse as well but leave it unset, and the caller then replaces
    // nothing.
    bool sawMath = false;
    std::vector<Edit> edits;

    MathExpressionParser(const std::vector<Token>& tokenList, const QString& text, qsizetype startIndex)
        : tokens(tokenList)
        , units(text)
        , start(startIndex)
        , position(startIndex)
        , furthestPosition(startIndex)
    {
    }

    qsizetype count() const { return qsizetype(tokens.size()); }
    const Token& at(qsizetype index) const { return tokens[size_t(index)]; }
    QStringView raw(const Token& token) const
    {
        return QStringView(units).mid(token.range.location, token.range.length);
    }

    // The bounds test comes first, so this may be asked at the end of the list too, and `at` is
    // used once it holds. The window admits tokens `start` to `start + tokenWindow - 1`, which
    // bounds the work of one attempt.
    bool isReadable(qsizetype index) const
    {
        return index < count() && at(index).kind->kind != Case::barrier && index - start <= tokenWindow - 1;
    }

    void advance()
    {
        ++position;
        furthestPosition = std::max(furthestPosition, position);
    }

    void addWord(const QString& key, const SourceRange& range)
    {
        edits.push_back({range, Edit::Content::word, key, {}});
    }

    // Looks at the text itself, since white space leaves no tokens. An operator at the very start
    // or end of the text does not count as spaced.
    bool isSpacedOperator(const SourceRange& range) const
    {
        if (range.location <= 0 || range.end() >= units.size())
            return false;
        return isWhitespaceUnitHere(units.at(range.location - 1).unicode())
            && isWhitespaceUnitHere(units.at(range.end()).unicode());
    }

    // The letter x is a multiplication sign only between two numbers and with white space on both
    // sides: "3 x 4" qualifies, "3x4" and "a x b" do not. As the first token of a stretch it is a
    // variable.
    bool isImplicitTimes(qsizetype index) const
    {
        if (index == start || index < 1 || index + 1 >= count())
            return false;
        return at(index - 1).kind->kind == Case::number && at(index + 1).kind->kind == Case::number
            && isSpacedOperator(at(index).range);
    }

    // Parses an operand, then takes operators of at least `minimumPrecedence`. In "2 + 3 x 4" the
    // "+" (10) parses its right side with minimum 11, and the x (20) passes that and joins 3 and 4
    // before the sum is complete. No tree is kept; edits are added as the tokens are met.
    bool parseExpression(int minimumPrecedence, int depth)
    {
        if (depth > maximumDepth || !parseUnary(depth))
            return false;
        while (isReadable(position)) {
            const Token& token = at(position);
            const Kind* op = nullptr;
            if (token.kind->kind == Case::operation) {
                if (token.kind->precedence < minimumPrecedence)
                    break;
                op = token.kind;
            } else if (token.kind->kind == Case::identifier && (raw(token) == u"x" || raw(token) == u"X")
                       && isImplicitTimes(position) && minimumPrecedence <= 20) {
                op = &operators().times;
            } else {
                break;
            }
            const SourceRange operatorRange = token.range;
            const QStringView operatorRaw = raw(token);
            addWord(op->key, operatorRange);
            advance();
            // One above the operator's own precedence groups equal operators from the left: in "5
            // - 2 - 1" the right side of the first "-" stops before the second. The depth need not
            // grow, as the rising minimum already bounds this recursion.
            if (!parseExpression(op->precedence + 1, depth))
                return false;
            if (op->isExplicit)
                sawMath = true;
            else if ((operatorRaw == u"/" || operatorRaw == u"-") && isSpacedOperator(operatorRange))
                sawMath = true;
        }
        // A stretch that ended inside the window is complete. One that used up the window is
        // accepted only when the tokens end there or a barrier follows at once; otherwise just the
        // front of a longer expression would be spoken.
        if (position >= count() || position - start < tokenWindow)
            return true;
        return at(position).kind->kind == Case::barrier;
    }

    // Takes signs and roots before an operand, then superscripts and powers after it. Each prefix
    // goes one level deeper, so a long row of signs ends in failure at `maximumDepth` instead of
    // an unbounded recursion.
    bool parseUnary(int depth)
    {
        if (depth > maximumDepth || !isReadable(position))
            return false;
        const Token& token = at(position);
        if (token.kind->kind == Case::operation
            && (token.kind->key == u"plus" || token.kind->key == u"minus" || token.kind->key == u"plusMinus")) {
            // A sign before an operand has its own word for minus: in "-3 - 4" the first "-" gives
            // "negative", the second "minus". U+2212 and "±" count as maths even here, while "-5"
            // or "+5" alone does not.
            addWord(token.kind->key == u"minus" ? QStringLiteral("negative") : token.kind->key, token.range);
            const bool signals = token.kind->isExplicit && token.kind->key != u"plus";
            advance();
            if (!sawMath && signals)
                sawMath = true;
            return parseUnary(depth + 1);
        }
        if (token.kind->kind == Case::root) {
            addWord(QStringLiteral("squareRoot"), token.range);
            advance();
            sawMath = true;
            return parseUnary(depth + 1);
        }
        if (!parsePrimary(depth))
            return false;
        while (isReadable(position)) {
            const Token& postfix = at(position);
            if (postfix.kind->kind == Case::superscript) {
                addWord(postfix.kind->key, postfix.range);
                advance();
                sawMath = true;
            } else if (postfix.kind->kind == Case::power) {
                const qint64 caret = postfix.range.location;
                advance();
                std::optional<QString> sign;
                if (isReadable(position) && at(position).kind->kind == Case::operation
                    && (at(position).kind->key == u"plus" || at(position).kind->key == u"minus")) {
                    sign = at(position).kind->key == u"minus" ? QStringLiteral("negative") : QStringLiteral("plus");
                    advance();
                }
                if (!isReadable(position))
                    return false;
                const Token& exponent = at(position);
                // The exponent is one number or a single letter. "x^ab" and "x^(n+1)" fail the
                // stretch rather than being spoken with only part of their exponent.
                const bool fits = exponent.kind->kind == Case::number
                    || (exponent.kind->kind == Case::identifier && exponent.range.length == 1);
                if (!fits)
                    return false;
                advance();
                // A superscript or combining mark glued to the exponent, as in "x^2³", would alter
                // what the exponent means, so the stretch fails.
                if (isReadable(position) && at(position).range.location == exponent.range.end()
                    && (at(position).kind->kind == Case::invalidContinuation
                        || at(position).kind->kind == Case::superscript))
                    return false;
                edits.push_back({SourceRange{caret, exponent.range.end() - caret}, Edit::Content::power,
                                 raw(exponent).toString(), sign});
                sawMath = true;
            } else {
                break;
            }
        }
        return true;
    }

    bool parsePrimary(int depth)
    {
        if (!isReadable(position))
            return false;
        const Token& token = at(position);
        switch (token.kind->kind) {
        case Case::constant:
            addWord(token.kind->key, token.range);
            advance();
            sawMath = true;
            return true;
        case Case::number:
            advance();
            return true;
        case Case::identifier:
            edits.push_back({token.range, Edit::Content::variable, raw(token).toString(), {}});
            advance();
            return true;
        case Case::left: {
            // Each open parenthesis costs one level, and at the limit the parse fails, which keeps
            // the recursion bounded for deeply nested text.
            if (depth >= maximumDepth)
                return false;
            addWord(QStringLiteral("openParenthesis"), token.range);
            advance();
            // Minimum 0 lets operators of each precedence in again, however tightly the one before
            // the parenthesis binds. The ")" is no operator, so it ends the inner loop and is
            // checked here.
            if (!parseExpression(0, depth + 1))
                return false;
            if (!isReadable(position) || at(position).kind->kind != Case::right)
                return false;
            addWord(QStringLiteral("closeParenthesis"), at(position).range);
            advance();
            return true;
        }
        default:
            return false;
        }
    }

    // Asked after a successful parse: whether what follows shows the parsed part to be a fragment.
    // An unmatched ")" or an invalid continuation does so at any distance, an operand only when it
    // touches the last token. "x = 3y" is thus refused, while in "x = 3 y" the part "x = 3"
    // stands.
    bool hasDanglingContinuation() const
    {
        if (!isReadable(position))
            return false;
        const Token& token = at(position);
        if (token.kind->kind == Case::right || token.kind->kind == Case::invalidContinuation)
            return true;
        if (position <= start || token.range.location != at(position - 1).range.end())
            return false;
        switch (token.kind->kind) {
        case Case::constant:
        case Case::number:
        case Case::identifier:
        case Case::left:
        case Case::root:
            return true;
        default:
            return false;
        }
    }
};

// Must accept the same first tokens as `parseUnary` and `parsePrimary`. A token refused here is
// passed over alone, whereas a failed parse gives up everything to the next barrier: in "= 3 + 4"
// the "=" is skipped and the sum is still read.
bool canStartCandidate(const Token& token)
{
    switch (token.kind->kind) {
    case Case::constant:
    case Case::number:
    case Case::identifier:
    case Case::left:
    case Case::root:
        return true;
    case Case::operation:
        return token.kind->key == u"plus" || token.kind->key == u"minus" || token.kind->key == u"plusMinus";
    default:
        return false;
    }
}

// ---- rendering ----------------------------------------------------------------------------

struct Rendered {
    QString spoken;
    // Set when the words are joined directly to what stands before them; the caller then adds no
    // space on either side.
    bool attached = false;
};

// `letterLanguage`: the language whose letter names variables are spoken with, or null when it
// names none.
std::optional<Rendered> render(const Edit& edit, const MathVocabulary& vocabulary, const QString* letterLanguage,
                               bool hasPowerSuffix)
{
    const auto letterName = [&](const QString& letters) {
        return letterLanguage ? spokenVariableName(letters, *letterLanguage) : std::nullopt;
    };
    switch (edit.content) {
    case Edit::Content::word: {
        // A key that the vocabulary lacks gives no rendering, and the caller leaves that sign as
        // written.
        const auto word = vocabulary.constFind(edit.value);
        if (word == vocabulary.constEnd())
            return std::nullopt;
        const bool attached = hasPowerSuffix && (edit.value == u"squared" || edit.value == u"cubed");
        return Rendered{*word, attached};
    }
    case Edit::Content::variable: {
        const std::optional<QString> name = letterName(edit.value);
        if (!name)
            return std::nullopt;
        return Rendered{*name, false};
    }
    case Edit::Content::power: {
        const auto power = vocabulary.constFind(QStringLiteral("power"));
        if (power == vocabulary.constEnd())
            return std::nullopt;
        // A digit exponent, or a letter without a name in this language, falls back to its own
        // characters.
        QString exponent = letterName(edit.value).value_or(edit.value);
        if (edit.sign) {
            const auto signWord = vocabulary.constFind(*edit.sign);
            if (signWord != vocabulary.constEnd())
                exponent = *signWord + u' ' + exponent;
        }
        // With a suffix the parts are joined as they are, so a space between them can only come
        // from the vocabulary entries.
        if (hasPowerSuffix)
            return Rendered{*power + exponent + vocabulary.value(QStringLiteral("powerSuffix")), true};
        return Rendered{*power + u' ' + exponent, false};
    }
    }
    return std::nullopt;
}

} // namespace

bool containsLetter(const QString& text)
{
    return hasLetter(text);
}

// Tokens carry UTF-16 ranges into `text`. White space leaves no token, so whether two tokens touch
// has to be read from their ranges. Line breaks and guarded spans become barriers, which no
// expression can cross.
std::vector<Token> mathTokens(const QString& text, bool applyGuards)
{
    const std::vector<bool> guarded =
        applyGuards ? protectedMathUnits(text) : std::vector<bool>(size_t(text.size()), false);
    const qsizetype length = text.size();
    const auto isProtected = [&](qsizetype index) { return guarded[size_t(index)]; };
    const OperatorKinds& ops = operators();
    const Kind& barrier = ops.barrier;
    const Kind& number = ops.number;
    const Kind& identifier = ops.identifier;
    std::vector<Token> tokens;
    // A token spans at least one unit.
    tokens.reserve(size_t(length));
    const auto emit = [&](const Kind& kind, qsizetype start, qsizetype end) {
        tokens.push_back({&kind, SourceRange{start, end - start}});
    };

    qsizetype index = 0;
    while (index < length) {
        const char16_t unit = text.at(index).unicode();
        // Tested first, so that a guarded run is one barrier whatever it holds. The inner loops
        // below ask again for each unit, or a number or word could reach into a guarded span.
        if (isProtected(index)) {
            qsizetype end = index;
            while (end < length && isProtected(end))
                ++end;
            emit(barrier, index, end);
            index = end;
            continue;
        }
        // This has to precede the white-space test, which would drop the line break and let an
        // expression run on into the next line.
        if (unit == u'\r' || unit == u'\n') {
            emit(barrier, index, index + 1);
            ++index;
            continue;
        }
        if (isWhitespaceUnitHere(unit)) {
            ++index;
            continue;
        }
        if (isSuperscript(unit)) {
            qsizetype end = index;
            while (end < length && !isProtected(end) && isSuperscript(text.at(end).unicode()))
                ++end;
            // Only a lone "²" or "³" has a word. "x¹⁰" gives one invalid continuation of two
            // units, and its stretch fails instead of losing the exponent.
            if (end - index == 1 && unit == 0x00B2)
                emit(ops.squared, index, end);
            else if (end - index == 1 && unit == 0x00B3)
                emit(ops.cubed, index, end);
            else
                emit(ops.invalidContinuation, index, end);
            index = end;
            continue;
        }
        if (isDigit(unit)) {
            qsizetype end = index;
            while (end < length && !isProtected(end) && isDigit(text.at(end).unicode()))
                ++end;
            // Takes one separator at most, and only with a digit behind it: "3.14" is one token,
            // while the full stop of "is 3." and the second point of "1.2.3" become barriers.
            if (end + 1 < length && (text.at(end) == u'.' || text.at(end) == u',') && !isProtected(end)
                && !isProtected(end + 1) && isDigit(text.at(end + 1).unicode())) {
                end += 1;
                while (end < length && !isProtected(end) && isDigit(text.at(end).unicode()))
                    ++end;
            }
            emit(number, index, end);
            index = end;
            continue;
        }
        // One or two ASCII letters make a variable; "sin" or a word with a non-ASCII letter is a
        // barrier. The run is taken whole before it is judged, so no piece of a longer word passes
        // for a variable. Pi is a letter too and is kept out here to reach its own case below.
        if (unit != piUnit && isWordLetter(unit)) {
            qsizetype end = index;
            bool ascii = true;
            while (end < length && !isProtected(end) && isWordLetter(text.at(end).unicode())) {
                ascii = ascii && isAsciiLetter(text.at(end).unicode());
                ++end;
            }
            emit(ascii && end - index <= 2 ? identifier : barrier, index, end);
            index = end;
            continue;
        }
        // Operators and single units.
        const bool nextIsEquals = index + 1 < length && !isProtected(index + 1) && text.at(index + 1) == u'=';
        switch (unit) {
        case u'+':
            emit(ops.plus, index, index + 1);
            break;
        case u'-':
            emit(ops.hyphenMinus, index, index + 1);
            break;
        case 0x2212:
            emit(ops.minusSign, index, index + 1);
            break;
        case 0x00B1:
            emit(ops.plusMinus, index, index + 1);
            break;
        case u'*':
        case 0x00D7:
            emit(ops.times, index, index + 1);
            break;
        case u'/':
            emit(ops.slash, index, index + 1);
            break;
        case 0x00F7:
            emit(ops.division, index, index + 1);
            break;
        case u'=':
            emit(ops.equals, index, index + 1);
            break;
        case 0x2260:
            emit(ops.notEqual, index, index + 1);
            break;
        case 0x2264:
            emit(ops.lessOrEqual, index, index + 1);
            break;
        case 0x2265:
            emit(ops.greaterOrEqual, index, index + 1);
            break;
        case 0x2248:
            emit(ops.approximately, index, index + 1);
            break;
        case u'!':
            if (nextIsEquals) {
                emit(ops.notEqual, index, index + 2);
                // Steps over the first unit; the increment after the switch takes the second.
                ++index;
            } else {
                emit(barrier, index, index + 1);
            }
            break;
        case u'<':
            if (nextIsEquals) {
                emit(ops.lessOrEqual, index, index + 2);
                ++index;
            } else {
                emit(ops.lessThan, index, index + 1);
            }
            break;
        case u'>':
            if (nextIsEquals) {
                emit(ops.greaterOrEqual, index, index + 2);
                ++index;
            } else {
                emit(ops.greaterThan, index, index + 1);
            }
            break;
        case u'(':
            emit(ops.left, index, index + 1);
            break;
        case u')':
            emit(ops.right, index, index + 1);
            break;
        case u'^':
            emit(ops.power, index, index + 1);
            break;
        case 0x221A:
            emit(ops.root, index, index + 1);
            break;
        case 0x221E:
            emit(ops.infinity, index, index + 1);
            break;
        case piUnit: {
            // Next to a letter, as in "πr", pi is a barrier and not the constant. Digits beside it
            // make no difference to this test.
            const bool glued = (index > 0 && isWordLetter(text.at(index - 1).unicode()))
                || (index + 1 < length && isWordLetter(text.at(index + 1).unicode()));
            emit(glued ? barrier : ops.pi, index, index + 1);
            break;
        }
        default:
            // A stray mark makes the stretch before it fail. Other units without a meaning here,
            // surrogate halves among them, merely end it.
            emit(!isSurrogate(unit) && isNonBase(unit) ? ops.invalidContinuation : barrier, index, index + 1);
            break;
        }
        ++index;
    }
    return tokens;
}

// Gives one flag per UTF-16 unit, true where the text must be left alone. Outside code spans the
// guards judge whole words between white space, punctuation included, so an "=" inside a web
// address is not taken for maths.
std::vector<bool> protectedMathUnits(const QString& text)
{
    const qsizetype length = text.size();
    std::vector<bool> protectedUnits(size_t(length), false);
    protectCodeSpans(text, protectedUnits);

    qsizetype index = 0;
    while (index < length) {
        if (isWhitespaceUnitHere(text.at(index).unicode())) {
            ++index;
            continue;
        }
        // One pass over the word notes the units each guard needs; only those that can match
        // are looked at further.
        const qsizetype start = index;
        bool colon = false, at = false, plus = false, dot = false, digit = false, dash = false, slash = false;
        for (; index < length; ++index) {
            const char16_t unit = text.at(index).unicode();
            if (isWhitespaceUnitHere(unit))
                break;
            colon = colon || unit == u':';
            at = at || unit == u'@';
            plus = plus || unit == u'+';
            dot = dot || unit == u'.';
            digit = digit || isAsciiDigit(unit);
            dash = dash || unit == u'-';
            slash = slash || unit == u'/' || unit == u'\\';
        }
        const QStringView word = QStringView(text).mid(start, index - start);

        // Walks back over white space to the last character on the same line. As a lambda it runs
        // only when asked, which is for words that begin with "/".
        const auto afterDigit = [&] {
            for (qsizetype before = start - 1; before >= 0; --before) {
                const char16_t unit = text.at(before).unicode();
                if (unit == u'\r' || unit == u'\n')
                    return false;
                if (!isWhitespaceUnitHere(unit))
                    return isDigit(unit);
            }
            return false;
        };
        const bool web = (colon && word.contains(u"://")) || word.startsWith(u"www.", Qt::CaseInsensitive) || at
            || (plus && word.contains(u"C++"));
        const bool guarded = web || (dot && looksLikeFileName(word))
            || (digit && (dash || slash) && looksLikeDate(word))
            || (slash && isPathLike(word, word.startsWith(u'/') && afterDigit()));
        if (guarded)
            std::fill(protectedUnits.begin() + start, protectedUnits.begin() + index, true);
    }
    return protectedUnits;
}

// Tells a relation with a slash in it from a path. It must tokenise without guards: with them,
// `mathTokens` would come back here through `protectedMathUnits` and `isPathLike` and recurse on
// the same word. A word over either size limit counts as no relation, so the path guard keeps it.
bool isSelfContainedRelation(const QString& word)
{
    if (word.size() > 512)
        return false;
    // A sentence's full stop would become a barrier and spoil "x/y=2.", so one is dropped before
    // tokenising.
    const QString trimmed = word.endsWith(u'.') ? word.chopped(1) : word;
    if (trimmed.isEmpty())
        return false;
    const std::vector<Token> tokens = mathTokens(trimmed, false);
    if (tokens.size() > size_t(tokenWindow))
        return false;
    bool relation = false;
    for (const Token& token : tokens) {
        if (token.kind->kind == Case::barrier)
            return false;
        // Only the relations have precedence 5. "a/b" holds none and is therefore left to the path
        // guard.
        relation = relation || (token.kind->kind == Case::operation && token.kind->precedence == 5);
    }
    if (!relation)
        return false;
    MathExpressionParser parser(tokens, trimmed, 0);
    // The parse has to reach the last token, since a relation at the front does not make the rest
    // of the word maths.
    return parser.parseExpression(0, 0) && parser.sawMath && parser.position == qsizetype(tokens.size())
        && !parser.hasDanglingContinuation();
}

// The ranges refer to `text` as passed in, ascend and do not overlap; whoever applies them in
// place has to allow for the shift each one causes. Empty or overlong text, text without a maths
// sign and a language without a vocabulary give an empty list.
QList<MathSpeechReplacement> mathSpeechReplacements(const QString& text, const QString& languageCode)
{
    QList<MathSpeechReplacement> result;
    if (text.isEmpty() || text.size() > maximumTextLength || !mayHoldMath(text))
        return result;
    const std::optional<MathVocabulary> vocabulary = mathVocabulary(languageCode);
    if (!vocabulary)
        return result;
    const bool hasPowerSuffix = !vocabulary->value(QStringLiteral("powerSuffix")).isEmpty();
    // Whether the language names letters at all: when it does not, no variable is looked up.
    const bool namesLetters = spokenVariableName(QStringLiteral("a"), languageCode).has_value();
    const std::vector<Token> tokens = mathTokens(text, true);
    const qsizetype count = qsizetype(tokens.size());

    qsizetype index = 0;
    while (index < count) {
        if (!canStartCandidate(tokens[size_t(index)])) {
            ++index;
            continue;
        }
        MathExpressionParser parser(tokens, text, index);
        const bool parsed = parser.parseExpression(0, 0);
        if (!parsed || parser.hasDanglingContinuation()) {
            // Nothing of a failed stretch is spoken, not even a part that would parse alone.
            index = std::max(parser.furthestPosition, index + 1);
            // In "f(x) = 2" the parse stops after f, because the "(" touches it, and "x", "=" and
            // "2" are then passed over as well. The next attempt starts behind a barrier.
            while (index < count && tokens[size_t(index)].kind->kind != Case::barrier)
                ++index;
            continue;
        }
        const qsizetype next = std::max(parser.position, index + 1);
        // The scan goes on where the parse stopped, and by at least one token, so the loop ends.
        // In "is x = 3" the word "is" parses alone and shows no maths; the next attempt starts at
        // x and finds the relation.
        if (!parser.sawMath) {
            index = next;
            continue;
        }
        // Replacing part of a composed character would leave its remaining marks behind in the
        // text. A single such edit therefore drops the whole stretch.
        const bool whole = std::all_of(parser.edits.begin(), parser.edits.end(), [&](const Edit& edit) {
            return isOnComposedCharacterBoundaries(
                text, TextRange{qsizetype(edit.range.location), qsizetype(edit.range.length)});
        });
        if (!whole) {
            index = next;
            continue;
        }
        // The spacing below compares each edit with the last replacement, which works only in text
        // order.
        std::stable_sort(parser.edits.begin(), parser.edits.end(),
                         [](const Edit& a, const Edit& b) { return a.range.location < b.range.location; });
        for (const Edit& edit : parser.edits) {
            const std::optional<Rendered> rendered =
                render(edit, *vocabulary, namesLetters ? &languageCode : nullptr, hasPowerSuffix);
            if (!rendered)
                continue;
            const qint64 start = edit.range.location;
            const qint64 end = edit.range.end();
            // Spaces keep spoken words apart from text they touch. In "x=2" the name of x gets a
            // trailing space because "=" follows; "=" then needs no leading one, as the
            // replacement right before it ends in a space, and adds a trailing one before "2". If
            // x has no name and stays as written, "=" gets its own leading space.
            bool leading = start > 0 && !isWhitespaceUnitHere(text.at(start - 1).unicode()) && !rendered->attached;
            if (leading && !result.isEmpty() && result.last().range.end() == start && !result.last().text.isEmpty()
                && isWhitespaceUnitHere(result.last().text.back().unicode()))
                leading = false;
            const bool trailing =
                end < text.size() && !isWhitespaceUnitHere(text.at(end).unicode()) && !rendered->attached;
            QString spoken = rendered->spoken;
            if (leading)
                spoken.prepend(u' ');
            if (trailing)
                spoken.append(u' ');
            result.append({edit.range, spoken});
        }
        index = next;
    }
    return result;
}

} // namespace lumavoce::ContextualMathSpeech
