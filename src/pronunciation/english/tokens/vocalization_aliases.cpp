#include "pronunciation/english/tokens/vocalization_aliases.h"

#include "platform/text/graphemes.h"
#include "platform/text/regular_expression.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

#include <vector>

namespace lumavoce {

namespace {

using Family = EnglishVocalizationAliases::Family;

struct Rule {
    RegularExpression expression;
    EnglishVocalizationAliases::Match match;
};

const std::vector<Rule>& rules()
{
    static const std::vector<Rule> list = [] {
        const struct {
            Family family;
            const char* pattern;
            const char* canonical;
        } table[] = {
            {Family::hmm, "hu?m{2,12}", "hm"},     {Family::mmm, "m{3,12}", "mm"}, {Family::um, "um{2,12}", "um"},
            {Family::uh, "uh{2,12}", "uh"},        {Family::ah, "ah{2,12}", "ah"}, {Family::oh, "oh{2,12}", "oh"},
            {Family::ooh, "o{3,12}h{1,3}", "ooh"},
        };
        std::vector<Rule> compiled;
        for (const auto& row : table) {
            auto expression =
                makeRegularExpression(QStringLiteral("^(?:") + QLatin1String(row.pattern) + QStringLiteral(")$"));
            if (expression)
                compiled.push_back({*expression, {row.family, QLatin1String(row.canonical)}});
        }
        return compiled;
    }();
    return list;
}

const QString& joiners()
{
    static const QString characters = QStringLiteral("@/\\_-=+%#$\u2010\u2011");
    return characters;
}

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x2018);
}

bool isOpeningQuote(QChar c)
{
    return QStringView(u"\"'\u201C\u201E\u2018\u201A\u00AB\u00BB\u2039\u300C\u300E").contains(c);
}

bool isClosingQuote(QChar c)
{
    return QStringView(u"\"'\u201D\u2019\u201C\u2018\u00BB\u00AB\u203A\u300D\u300F").contains(c);
}

bool isPauseMark(QChar c)
{
    return QStringView(u",;.!?\u2026\u2014\u2013").contains(c);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t')
        || (!c.isSurrogate() && generalCategory(c.unicode()) == GeneralCategory::spaceSeparator);
}

// A character whose scalars after the first are marks: a letter that carries a combining mark.
bool carriesMark(const QString& text, TextRange character)
{
    for (qsizetype index = character.location; index < character.end();) {
        const char32_t scalar = scalarAt(text, index);
        if (index > character.location && isMark(scalar))
            return true;
        index += utf16Length(scalar);
    }
    return false;
}

// Letter, number, "_" or a character carrying a combining mark: what makes a neighbour a word.
bool isWordlike(const QString& text, TextRange character)
{
    const char32_t scalar = scalarAt(text, character.location);
    return isLetter(scalar) || hasNumericType(scalar) || scalar == U'_' || carriesMark(text, character);
}

bool isSingle(const QString& text, TextRange character, const QString& set)
{
    return character.length == 1 && set.contains(text[character.location]);
}

QString capitalizedAscii(const QString& lower)
{
    return lower.left(1).toUpper() + lower.mid(1);
}

} // namespace

QString familyName(Family family)
{
    switch (family) {
    case Family::hmm:
        return QStringLiteral("hmm");
    case Family::mmm:
        return QStringLiteral("mmm");
    case Family::um:
        return QStringLiteral("um");
    case Family::uh:
        return QStringLiteral("uh");
    case Family::ah:
        return QStringLiteral("ah");
    case Family::oh:
        return QStringLiteral("oh");
    case Family::ooh:
        return QStringLiteral("ooh");
    }
    return {};
}

bool EnglishVocalizationAliases::isAttached(const QString& before, const QString& after)
{
    if (!before.isEmpty()) {
        const TextRange last = composedCharacterAt(before, before.size() - 1);
        if (isWordlike(before, last) || isSingle(before, last, joiners())
            || isSingle(before, last, QStringLiteral(".")))
            return true;
    }
    if (!after.isEmpty()) {
        const TextRange first = composedCharacterAt(after, 0);
        if (isWordlike(after, first) || isSingle(after, first, joiners())
            || isSingle(after, first, QStringLiteral("(")))
            return true;
    }
    if (after.startsWith(QLatin1String("://")))
        return true;
    if (!before.isEmpty() && isApostrophe(before.back())) {
        const qsizetype apostrophe = before.size() - 1;
        if (apostrophe > 0 && isWordlike(before, composedCharacterAt(before, apostrophe - 1)))
            return true;
        if (after.isEmpty())
            return false;
    }
    if (after.size() > 1 && isApostrophe(after.front()) && isWordlike(after, composedCharacterAt(after, 1)))
        return true;
    qsizetype stops = 0;
    while (stops < after.size() && after[stops] == QLatin1Char('.'))
        ++stops;
    return stops > 0 && stops < after.size() && isWordlike(after, composedCharacterAt(after, stops));
}

std::optional<EnglishVocalizationAliases::Match> EnglishVocalizationAliases::match(const QString& text, TextRange range,
                                                                                   std::optional<NLTag> tag)
{
    if (range.location < 0 || range.length < 1 || range.length > 16 || range.end() > text.size())
        return std::nullopt;
    // Every rule spells its family with the letters h, m, u, a and o alone, in either case: any
    // other character rules the token out before the costlier checks.
    for (qsizetype index = range.location; index < range.end(); ++index) {
        if (!QStringView(u"hmuaoHMUAO").contains(text[index]))
            return std::nullopt;
    }
    if (composedCharacterRange(text, range) != range)
        return std::nullopt;
    if (isNamedEntityTag(tag))
        return std::nullopt;

    const QString token = text.mid(range.location, range.length);
    for (const QChar unit : token) {
        const char16_t c = unit.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return std::nullopt;
    }
    const QString lower = token.toLower();
    if (token == token.toUpper() || (token != lower && token != capitalizedAscii(lower)))
        return std::nullopt;

    const Rule* rule = nullptr;
    for (const Rule& candidate : rules()) {
        if (candidate.expression.matchesEntirely(lower)) {
            rule = &candidate;
            break;
        }
    }
    if (!rule)
        return std::nullopt;

    const QString before = text.left(range.location);
    const QString after = text.mid(range.end());
    if (isAttached(before, after))
        return std::nullopt;
    if (tag == NLTag::interjection)
        return rule->match;

    const bool textBefore = !lumavoce::isBlank(before);
    qsizetype nearBefore = before.size() - 1;
    while (nearBefore >= 0 && isBlank(before[nearBefore]))
        --nearBefore;
    qsizetype nearAfter = 0;
    while (nearAfter < after.size() && isBlank(after[nearAfter]))
        ++nearAfter;
    const bool quotedOpen = nearBefore >= 0 && isOpeningQuote(before[nearBefore]);
    const bool closed = nearAfter < after.size() && isClosingQuote(after[nearAfter]);
    const bool pauseNext = nearAfter < after.size() && isPauseMark(after[nearAfter]);
    const bool pauseRightAfter = !after.isEmpty() && isPauseMark(after.front());
    bool onlySpaceAndPauses = true;
    for (const QChar unit : after) {
        if (!isWhitespaceUnit(unit.unicode()) && !isPauseMark(unit)) {
            onlySpaceAndPauses = false;
            break;
        }
    }

    const bool accepted = (!textBefore && onlySpaceAndPauses)
        || (!textBefore && pauseRightAfter && lower != QLatin1String("humm"))
        || (textBefore && quotedOpen && (closed || pauseNext));
    return accepted ? std::optional<Match>(rule->match) : std::nullopt;
}

} // namespace lumavoce
