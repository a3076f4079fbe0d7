/*
 * Walks the text from left to right and at each position takes the first rule that fits: date,
 * time, amount, number, Latin word, then a run of Han or a single character. The rule returns a
 * token, whose length moves the position on, so tokens neither overlap nor leave gaps. Rules match
 * against a folded copy with the same offsets as the input, which is consulted again for
 * punctuation and errors. Whether a plus or minus belongs to a number depends on the token before
 * it. Number rules hand their digits to readNumber, readDigits and readDecimal, which can also be
 * called alone.
 */
#include "pronunciation/languages/mandarin/mandarin_text_normalizer.h"

#include "platform/text/regular_expression.h"
#include "platform/text/whitespace.h"
#include "pronunciation/languages/mandarin/mandarin_scalars.h"
#include "pronunciation/languages/mandarin/mandarin_syllables.h"

#include <array>
#include <optional>
#include <utility>

namespace lumavoce::MandarinTextNormalizer {

namespace {

using Kind = MandarinTextToken::Kind;

constexpr std::array<const char16_t*, 10> digitWords{u"零", u"一", u"二", u"三", u"四",
                                                     u"五", u"六", u"七", u"八", u"九"};
constexpr std::array<const char16_t*, 4> positionUnits{u"", u"十", u"百", u"千"};
// Indexed by the count of four-digit groups to the right. Four entries cover sixteen digits, which
// is why readNumber spells out longer numbers digit by digit.
constexpr std::array<const char16_t*, 4> groupUnits{u"", u"万", u"亿", u"兆"};

// "￥" (U+FFE5) lies outside the range that fold() changes, so it needs a row beside "¥", here and
// in the currency pattern.
constexpr std::array<std::pair<char32_t, const char16_t*>, 5> currencyReadings{
    {{U'¥', u"元"}, {U'￥', u"元"}, {U'$', u"美元"}, {U'€', u"欧元"}, {U'£', u"英镑"}}};

// "km/h" must stand before "km": the slash is no letter, so "km" would match first and leave "/h"
// behind. Other units that share a beginning are kept apart by the letter check in numberAt, which
// stops "m" from matching in "5mm".
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 14> unitReadings{{
    {u"km/h", u"千米每小时"},
    {u"kg", u"千克"},
    {u"km", u"公里"},
    {u"cm", u"厘米"},
    {u"mm", u"毫米"},
    {u"mg", u"毫克"},
    {u"ml", u"毫升"},
    {u"mL", u"毫升"},
    {u"MB", u"兆字节"},
    {u"GB", u"吉字节"},
    {u"Hz", u"赫兹"},
    {u"m", u"米"},
    {u"g", u"克"},
    {u"L", u"升"},
}};

// Reached only by symbols that no earlier rule took with a number: "$5" goes through currencyAt
// and "5%" through numberAt, while a "$" or "%" on its own is read here.
constexpr std::array<std::pair<char32_t, const char16_t*>, 23> symbolReadings{{
    {U'/', u"斜杠"},   {U'+', u"加"},       {U'=', u"等于"},     {U'&', u"与"},     {U'@', u"艾特"}, {U'#', u"井号"},
    {U'%', u"百分号"}, {U'‰', u"千分号"},   {U'$', u"美元"},     {U'¥', u"元"},     {U'￥', u"元"},  {U'£', u"英镑"},
    {U'°', u"度"},     {U'℃', u"摄氏度"},   {U'℉', u"华氏度"},   {U'×', u"乘"},     {U'÷', u"除以"}, {U'²', u"平方"},
    {U'³', u"立方"},   {U'≤', u"小于等于"}, {U'≥', u"大于等于"}, {U'≠', u"不等于"}, {U'€', u"欧元"},
}};

constexpr std::array<std::pair<char32_t, const char16_t*>, 17> bracketReadings{{
    {U'[', u"("},
    {U']', u")"},
    {U'{', u"("},
    {U'}', u")"},
    {U'‘', u"'"},
    {U'’', u"'"},
    {U'–', u"—"},
    {U'‐', u"-"},
    {U'‑', u"-"},
    {U'•', u", "},
    {U'·', u" "},
    {U'〈', u"“"},
    {U'〉', u"”"},
    {U'『', u"“"},
    {U'』', u"”"},
    {U'〔', u"("},
    {U'〕', u")"},
}};

// The array size is deduced, so tables of different lengths share one scan. The first row with the
// key wins.
template<size_t N>
std::optional<QString> lookUp(const std::array<std::pair<char32_t, const char16_t*>, N>& table, char32_t scalar)
{
    for (const auto& [key, value] : table) {
        if (key == scalar)
            return QString::fromUtf16(value);
    }
    return std::nullopt;
}

// The normaliser's patterns, compiled once and matched only at the current position.
struct Patterns {
    // The initialiser in patterns() fills these fields by position. All have the same type, so a
    // changed order would compile and silently swap the rules.
    RegularExpression date;
    RegularExpression time;
    RegularExpression currency;
    RegularExpression signedNumber;
    RegularExpression number;
    RegularExpression latinWord;
};

RegularExpression compiled(const QString& pattern)
{
    auto expression = makeRegularExpression(pattern);
    // The built-in patterns always compile.
    Q_ASSERT(expression);
    return *expression;
}

const Patterns& patterns()
{
    static const Patterns built = [] {
        // A comma counts only with three digits after it and a point only with a digit after it,
        // so the full stop in "3." stays outside the number. The date and time patterns end in a
        // look-ahead that refuses a further digit: "2024-01-123" is no date. The Latin ranges skip
        // × and ÷, which are read as symbols.
        const QString number = QStringLiteral("[0-9]+(?:,[0-9]{3})*(?:\\.[0-9]+)?");
        return Patterns{
            compiled(QStringLiteral("([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})(?![0-9])")),
            compiled(QStringLiteral("([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?(?![0-9])")),
            compiled(QStringLiteral("([¥￥$€£])([+-]?") + number + QStringLiteral(")")),
            compiled(QStringLiteral("[+-]?") + number),
            compiled(number),
            compiled(QStringLiteral("[A-Za-zÀ-ÖØ-öø-ÿ]+(?:['’\\-][A-Za-zÀ-ÖØ-öø-ÿ]+)*")),
        };
    }();
    return built;
}

// One pattern's matcher over the folded text, asked only whether it matches at a position.
class AnchoredMatcher {
public:
    AnchoredMatcher(const RegularExpression& expression, const QString& folded)
        : m_matcher(expression.matcher(folded))
        , m_length(folded.size())
    {
    }

    // The match starting exactly at `position`, with look-around seeing the whole text.
    std::optional<RegularExpressionMatch> at(qsizetype position)
    {
        // The region starts at the position, so lookingAt accepts a match that begins there and
        // not one further on. The match may end before the region does.
        m_matcher.setRegion(position, m_length);
        m_matcher.setTransparentBounds(true);
        if (!m_matcher.lookingAt())
            return std::nullopt;
        return m_matcher.match();
    }

private:
    RegularExpressionMatcher m_matcher;
    qsizetype m_length;
};

QString fold(const QString& text)
{
    QString folded = text;
    for (QChar& unit : folded) {
        // U+FF01 to U+FF5E mirror "!" to "~" at a fixed distance of 0xFEE0, so "７" (U+FF17)
        // becomes "7" (U+0037). One unit replaces one unit, which keeps every offset valid in both
        // texts.
        if (unit.unicode() >= 0xFF01 && unit.unicode() <= 0xFF5E)
            unit = QChar(static_cast<char16_t>(unit.unicode() - 0xFEE0));
    }
    return folded;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Decides whether a sign belongs to the number after it. In "温度-5" it follows Han, so the number
// is negative. In "3-5" it follows a number, so it becomes a "-" token of its own. White space
// counts as punctuation, so "3 -5" does give a negative five.
bool allowsSignAfter(const QList<MandarinTextToken>& tokens, qsizetype position)
{
    if (position == 0)
        return true;
    if (tokens.isEmpty())
        return false;
    const MandarinTextToken& last = tokens.back();
    return last.kind == Kind::han || (last.kind == Kind::punctuation && last.spoken != QStringLiteral("-"));
}

QString plainNumber(const QString& digits)
{
    // Going through int drops a leading zero, which readNumber would otherwise speak: "05" as a
    // month is 五, not 零五.
    return readNumber(QString::number(digits.toInt()));
}

std::optional<MandarinTextToken> dateAt(AnchoredMatcher& matcher, qsizetype p)
{
    const auto match = matcher.at(p);
    if (!match)
        return std::nullopt;
    const int month = match->captured(2).toInt();
    const int day = match->captured(3).toInt();
    // A match out of range is given up without moving the position, so "2024-13-05" is read by the
    // later rules as numbers and hyphens. The day is compared with 31 whatever the month.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    return MandarinTextToken{p, match->range().length,
                             readDigits(match->captured(1)) + QStringLiteral("年") + plainNumber(match->captured(2))
                                 + QStringLiteral("月") + plainNumber(match->captured(3)) + QStringLiteral("日"),
                             Kind::expandedMandarin};
}

std::optional<MandarinTextToken> timeAt(AnchoredMatcher& matcher, qsizetype p)
{
    const auto match = matcher.at(p);
    if (!match)
        return std::nullopt;
    const int hour = match->captured(1).toInt();
    const int minute = match->captured(2).toInt();
    const QString second = match->captured(3);
    if (hour > 23 || minute > 59 || (!second.isEmpty() && second.toInt() > 59))
        return std::nullopt;
    // The hour loses its leading zero while minutes and seconds keep theirs: "08:05" gives 八点零五分.
    QString spoken =
        plainNumber(match->captured(1)) + QStringLiteral("点") + readNumber(match->captured(2)) + QStringLiteral("分");
    if (!second.isEmpty())
        spoken += readNumber(second) + QStringLiteral("秒");
    return MandarinTextToken{p, match->range().length, spoken, Kind::expandedMandarin};
}

std::optional<MandarinTextToken> currencyAt(AnchoredMatcher& matcher, qsizetype p)
{
    const auto match = matcher.at(p);
    if (!match)
        return std::nullopt;
    const QString symbol = match->captured(1);
    // Comparing one unit is enough, as each symbol in the pattern is a single UTF-16 unit. The
    // word goes after the amount: "$-3.5" gives 负三点五美元.
    const auto word = lookUp(currencyReadings, symbol.isEmpty() ? 0 : symbol.front().unicode());
    if (!word)
        return std::nullopt;
    return MandarinTextToken{p, match->range().length, readDecimal(match->captured(2)) + *word, Kind::expandedMandarin};
}

std::optional<MandarinTextToken> numberAt(AnchoredMatcher& matcher, const QString& folded, qsizetype p)
{
    const auto match = matcher.at(p);
    if (!match)
        return std::nullopt;
    const QString m = match->text();
    const qsizetype after = p + m.size();
    const QStringView following = QStringView(folded).mid(after);
    // The percent word goes before the number, so "50%" gives 百分之五十. The extra unit of length
    // covers the sign, which would otherwise be read again as a symbol.
    if (following.startsWith(u'%'))
        return MandarinTextToken{p, m.size() + 1, QStringLiteral("百分之") + readDecimal(m), Kind::expandedMandarin};
    if (following.startsWith(u'‰'))
        return MandarinTextToken{p, m.size() + 1, QStringLiteral("千分之") + readDecimal(m), Kind::expandedMandarin};
    // A year is read digit by digit: "2024年" gives 二零二四, and 年 is left for the Han run that
    // follows. The digit test keeps out other four-unit matches such as "1.23" and "-123".
    if (following.startsWith(u'年') && m.size() == 4
        && std::all_of(m.cbegin(), m.cend(), [](QChar c) { return c.isDigit(); }))
        return MandarinTextToken{p, m.size(), readDigits(m), Kind::expandedMandarin};
    for (const auto& [unit, word] : unitReadings) {
        const QStringView name(unit);
        if (!following.startsWith(name))
            continue;
        // A unit counts only if no ASCII letter follows. In "5gold" the "g" is skipped and the
        // word goes to the Latin rule.
        if (following.size() > name.size() && isAsciiLetter(following[name.size()]))
            continue;
        return MandarinTextToken{p, m.size() + name.size(), readDecimal(m) + QString::fromUtf16(word),
                                 Kind::expandedMandarin};
    }
    return MandarinTextToken{p, m.size(), readDecimal(m), Kind::expandedMandarin};
}

// Needs a position inside the text, since front() is taken without a check; the loop in normalize
// ensures that.
Result<MandarinTextToken, MandarinFrontendError> oneScalarAt(const QString& text, const QString& folded, qsizetype p)
{
    // Two units are enough for one scalar, even when it is a surrogate pair.
    const auto folds = mandarin::scalarsOf(QStringView(folded).mid(p, 2));
    const auto originals = mandarin::scalarsOf(QStringView(text).mid(p, 2));
    const mandarin::Scalar s = folds.front();
    const char32_t o = originals.front().value;
    if (mandarin::isHanScalar(s.value)) {
        qsizetype end = p;
        // The scalar offsets count from p, not from the start of the text, so p is added to get
        // the end of the run.
        for (const mandarin::Scalar& scalar : mandarin::scalarsOf(QStringView(folded).mid(p))) {
            if (!mandarin::isHanScalar(scalar.value))
                break;
            end = p + scalar.offset + scalar.length;
        }
        return MandarinTextToken{p, end - p, folded.mid(p, end - p), Kind::han};
    }
    if (const auto word = lookUp(symbolReadings, s.value))
        return MandarinTextToken{p, s.length, *word, Kind::expandedMandarin};
    if (isWhitespace(s.value))
        return MandarinTextToken{p, s.length, folded.mid(p, s.length), Kind::punctuation};
    // The original character is asked before the folded one: "，" reads as a comma with a space,
    // but its folded form as a bare comma. The second lookup serves marks known only in folded
    // form, such as the full-width quotation mark U+FF02.
    if (const auto reading = mandarin::punctuationReading(o))
        return MandarinTextToken{p, s.length, *reading, Kind::punctuation};
    if (const auto reading = mandarin::punctuationReading(s.value))
        return MandarinTextToken{p, s.length, *reading, Kind::punctuation};
    if (const auto replacement = lookUp(bracketReadings, s.value))
        return MandarinTextToken{p, s.length, *replacement, Kind::punctuation};
    return fail(mandarin::errorAt(MandarinFrontendError::Kind::unsupportedSource, p, text.mid(p, s.length)));
}

} // namespace

QString readDigits(const QString& text)
{
    QString words;
    for (const QChar c : text) {
        // digitValue() is -1 for a character that is no digit, so separators add nothing.
        const int value = c.digitValue();
        if (value >= 0 && value <= 9)
            words += QString::fromUtf16(digitWords[static_cast<size_t>(value)]);
    }
    return words;
}

QString readNumber(const QString& t)
{
    // readDecimal passes an empty whole part for ".5", which becomes 零点五.
    if (t.isEmpty())
        return QStringLiteral("零");
    if (t.size() > 16 || (t.size() >= 2 && t.front() == u'0'))
        return readDigits(t);
    std::vector<int> digits;
    for (const QChar c : t) {
        const int value = c.digitValue();
        if (value < 0 || value > 9)
            return t;
        digits.push_back(value);
    }
    if (std::all_of(digits.cbegin(), digits.cend(), [](int d) { return d == 0; }))
        return QStringLiteral("零");

    const auto count = static_cast<qsizetype>(digits.size());
    // Splits the digits into groups of four from the right, the first taking what is left over.
    // "10500" has five digits, so it makes two groups, "1" and "0500".
    const qsizetype groups = (count + 3) / 4;
    const qsizetype firstLength = count - (groups - 1) * 4;
    QString result;
    bool pendingZero = false;
    qsizetype at = 0;
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype length = g == 0 ? firstLength : 4;
        const qsizetype groupFromRight = groups - 1 - g;
        const bool rightmost = groupFromRight == 0;
        const auto begin = digits.cbegin() + at;
        at += length;
        // An empty group adds no unit, but a later group must show the gap: 100005000 gives 一亿零五千.
        // When the last group is empty nothing follows, so 10000 is simply 一万.
        if (std::all_of(begin, begin + length, [](int d) { return d == 0; })) {
            if (rightmost)
                return result;
            if (!result.isEmpty())
                pendingZero = true;
            continue;
        }
        // A group that starts with 0 needs the same 零, as "0500" does in 一万零五百.
        if (!result.isEmpty() && (pendingZero || (length == 4 && *begin == 0)))
            result += QStringLiteral("零");
        QString group;
        bool innerZero = false;
        for (qsizetype i = 0; i < length; ++i) {
            const int digit = *(begin + i);
            const qsizetype place = length - 1 - i;
            // Zeros are held back until another digit follows in the group, so a run gives one 零
            // (1005 is 一千零五) and zeros at the end give none (1500 is 一千五百).
            if (digit == 0) {
                if (!group.isEmpty())
                    innerZero = true;
                continue;
            }
            if (innerZero) {
                group += QStringLiteral("零");
                innerZero = false;
            }
            // A leading ten drops its 一: 12 is 十二 and 120000 is 十二万. Inside a number it stays, so
            // 112 is 一百一十二.
            if (!(digit == 1 && place == 1 && result.isEmpty() && group.isEmpty()))
                group += QString::fromUtf16(digitWords[static_cast<size_t>(digit)]);
            group += QString::fromUtf16(positionUnits[static_cast<size_t>(place)]);
        }
        result += group + QString::fromUtf16(groupUnits[static_cast<size_t>(groupFromRight)]);
        if (rightmost)
            return result;
        pendingZero = false;
    }
    return result;
}

QString readDecimal(const QString& text)
{
    QString rest = text;
    rest.remove(u',');
    QString reading;
    if (rest.startsWith(u'-')) {
        reading = QStringLiteral("负");
        rest.remove(0, 1);
    } else if (rest.startsWith(u'+')) {
        reading = QStringLiteral("正");
        rest.remove(0, 1);
    }
    const QStringList pieces = rest.split(u'.');
    reading += readNumber(pieces.front());
    // Decimals are spoken digit by digit without place units: "+3.14" gives 正三点一四.
    if (pieces.size() >= 2)
        reading += QStringLiteral("点") + readDigits(pieces[1]);
    return reading;
}

Result<QList<MandarinTextToken>, MandarinFrontendFailure> normalize(const QString& text, const CancellationToken& token)
{
    if (text.size() > maximumInputLength)
        return fail(MandarinFrontendFailure(mandarin::frontendError(MandarinFrontendError::Kind::inputTooLong)));
    const QString folded = fold(text);
    QList<MandarinTextToken> tokens;
    if (folded.isEmpty())
        return tokens;
    const Patterns& all = patterns();
    // The patterns are shared between calls, but a matcher holds its current region, so each call
    // makes its own set.
    AnchoredMatcher date(all.date, folded);
    AnchoredMatcher time(all.time, folded);
    AnchoredMatcher currency(all.currency, folded);
    AnchoredMatcher signedNumber(all.signedNumber, folded);
    AnchoredMatcher number(all.number, folded);
    AnchoredMatcher latin(all.latinWord, folded);
    for (qsizetype p = 0; p < folded.size();) {
        if (token.isCancelled())
            return fail(MandarinFrontendFailure(CancellationError{}));
        // Date and time go before the number rule, which would otherwise take "2024" out of
        // "2024-03-05".
        std::optional<MandarinTextToken> next = dateAt(date, p);
        if (!next)
            next = timeAt(time, p);
        if (!next)
            next = currencyAt(currency, p);
        if (!next)
            next = numberAt(allowsSignAfter(tokens, p) ? signedNumber : number, folded, p);
        if (!next) {
            if (const auto word = latin.at(p))
                next = MandarinTextToken{p, word->range().length, word->text(), Kind::latin};
        }
        if (!next) {
            // The last rule either returns a token or fails, and a failure ends the whole call
            // without the tokens found so far.
            auto one = oneScalarAt(text, folded, p);
            if (!one)
                return fail(MandarinFrontendFailure(one.error()));
            next = std::move(*one);
        }
        // A token covers at least one unit, so the loop moves on with every pass.
        p += next->sourceLength;
        tokens.append(std::move(*next));
    }
    return tokens;
}

} // namespace lumavoce::MandarinTextNormalizer
