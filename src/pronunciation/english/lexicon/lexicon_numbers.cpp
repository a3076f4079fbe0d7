#include "pronunciation/english/lexicon/lexicon.h"

#include "pronunciation/english/lexicon/lexicon_text_p.h"

#include <algorithm>

namespace lumavoce {

using namespace lexicon_text;

namespace {

constexpr qsizetype maximumNumberBytes = 64;
constexpr qsizetype maximumPeriods = 7;
constexpr qsizetype maximumDigits = 18;
constexpr qsizetype maximumFractionCharacters = 6;

bool isAsciiDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Maximal runs of letters; everything else separates.
QStringList letterRuns(const QString& text)
{
    QStringList words;
    QString current;
    for (const QString& character : characters(text)) {
        if (isLetterCharacter(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

} // namespace

bool Lexicon::isNumber(const QString& original, bool isHead) const
{
    if (!anyNumberCharacter(original))
        return false;
    QString word = original;
    for (const QString& suffix : lexiconWordTables().numberSuffixes) {
        if (word.endsWith(suffix)) {
            word.chop(suffix.size());
            break;
        }
    }
    const QStringList all = characters(word);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& c = all[i];
        const bool allowed = isNumberCharacter(c) || c == QLatin1String(",") || c == QLatin1String(".")
            || (i == 0 && isHead && c == QLatin1String("-"));
        if (!allowed)
            return false;
    }
    return true;
}

LexiconResult Lexicon::getNumber(const QString& original, const std::optional<QString>& currency, bool isHead,
                                 const QString& numFlags) const
{
    if (original.toUtf8().size() > maximumNumberBytes)
        return {};
    QString word = original;

    static const auto suffixPattern = makeRegularExpression(QStringLiteral("[a-z']+$"));
    QString suffix;
    if (suffixPattern) {
        if (const auto match = suffixPattern->firstMatch(word)) {
            suffix = match->text();
            word.truncate(match->range().location);
        }
    }
    const bool hasSuffix = !suffix.isEmpty();
    bool negative = false;
    if (word.startsWith(u'-')) {
        negative = true;
        word.remove(0, 1);
    }
    if (word.isEmpty() || !anyNumberCharacter(word))
        return {};

    const qsizetype periods = word.count(u'.');
    if (periods > maximumPeriods)
        return {};

    const LexiconWordTables& tables = lexiconWordTables();
    NumberParts parts;
    if (periods >= 2) {
        if (currency || hasSuffix || negative || word.contains(u','))
            return {};
        const QStringList pieces = word.split(u'.');
        qsizetype total = 0;
        for (const QString& piece : pieces) {
            if (piece.isEmpty() || !allNumberCharacters(piece))
                return {};
            total += characterCount(piece);
        }
        if (pieces.size() < 3 || pieces.size() > 8 || total < 1 || total > maximumDigits)
            return {};
        for (const QString& character : characters(word)) {
            const bool ok = character == QLatin1String(".")
                ? appendLookup(QStringLiteral("point"), -2.0, parts)
                : extendNumber(num2Words.cardinal(character), false, numFlags, parts);
            if (!ok)
                return {};
        }
        suffix.clear();
    } else {
        const qsizetype period = word.indexOf(u'.');
        const QString integerPart = period < 0 ? word : word.left(period);
        const std::optional<QString> fraction = period < 0 ? std::nullopt : std::optional(word.mid(period + 1));
        const auto digits = parseIntegerPart(integerPart, fraction.has_value());
        if (!digits)
            return {};
        const auto n = parseInteger(*digits);
        if (!n)
            return {};
        if (fraction
            && (fraction->isEmpty() || characterCount(*fraction) > maximumFractionCharacters
                || !allNumberCharacters(*fraction)))
            return {};
        if (negative && !appendLookup(QStringLiteral("minus"), std::nullopt, parts))
            return {};

        const auto unit = currency ? tables.currencyWords.constFind(*currency) : tables.currencyWords.constEnd();
        if (unit != tables.currencyWords.constEnd()) {
            if (hasSuffix)
                return {};
            qint64 cents = 0;
            if (fraction) {
                if (fraction->size() > 2)
                    return {};
                const QString padded = fraction->size() == 1 ? *fraction + u'0' : *fraction;
                const auto parsed = parseInteger(padded);
                if (!parsed)
                    return {};
                cents = *parsed;
            }
            const auto& [unitWord, subunitWord] = *unit;
            bool ok = true;
            if (*n == 0 && cents != 0) {
                ok = extendNumber(num2Words.cardinal(QString::number(cents)), true, numFlags, parts)
                    && appendUnit(subunitWord, cents, parts);
            } else {
                ok = extendNumber(num2Words.cardinal(QString::number(*n)), true, numFlags, parts)
                    && appendUnit(unitWord, *n, parts);
                if (ok && cents != 0)
                    ok = appendLookup(QStringLiteral("and"), std::nullopt, parts)
                        && extendNumber(num2Words.cardinal(QString::number(cents)), false, numFlags, parts)
                        && appendUnit(subunitWord, cents, parts);
            }
            if (!ok)
                return {};
        } else if (isHead) {
            QString words;
            if (hasSuffix && tables.ordinalSuffixes.contains(suffix)) {
                if (negative || fraction)
                    return {};
                words = num2Words.ordinal(QString::number(*n));
            } else if (hasSuffix) {
                if (fraction)
                    return {};
                words = num2Words.cardinal(QString::number(*n));
            } else if (negative || fraction) {
                if (fraction) {
                    const QString decimal = *digits + u'.' + *fraction;
                    if (!isAsciiDigits(*digits) || !isAsciiDigits(*fraction))
                        return {};
                    words = num2Words.cardinal(decimal);
                } else {
                    words = num2Words.cardinal(QString::number(*n));
                }
            } else if (digits->size() == 4 && !integerPart.contains(u',')) {
                // A year needs its four digits as written: «1,234» is a count, not a year.
                words = num2Words.year(QString::number(*n));
            } else {
                words = num2Words.cardinal(QString::number(*n));
            }
            if (!extendNumber(words, true, numFlags, parts))
                return {};
        } else {
            if (hasSuffix || fraction)
                return {};
            for (const QChar digit : *digits) {
                if (!extendNumber(num2Words.cardinal(QString(digit)), false, numFlags, parts))
                    return {};
            }
        }
    }

    if (parts.empty())
        return {};
    QStringList joined;
    qint64 rating = parts.front().rating;
    for (const NumberPart& part : parts) {
        joined.append(part.phonemes);
        rating = std::min(rating, part.rating);
    }
    std::optional<QString> phonemes = joined.join(u' ');
    if (suffix == QLatin1String("s") || suffix == QLatin1String("'s"))
        phonemes = appendS(phonemes);
    else if (suffix == QLatin1String("ed") || suffix == QLatin1String("'d"))
        phonemes = appendEd(phonemes);
    else if (suffix == QLatin1String("ing"))
        phonemes = appendIng(phonemes);
    else if (!suffix.isEmpty() && !tables.ordinalSuffixes.contains(suffix))
        return {};
    if (!phonemes)
        return {};
    return {phonemes, rating};
}

std::optional<QString> Lexicon::appendCurrency(const std::optional<QString>& phonemes,
                                               const std::optional<QString>& currency) const
{
    if (!phonemes || !currency)
        return phonemes;
    const auto& currencies = lexiconWordTables().currencyWords;
    const auto unit = currencies.constFind(*currency);
    if (unit == currencies.constEnd())
        return phonemes;
    const LexiconResult plural = stemS(unit->first + u's', std::nullopt, std::nullopt, std::nullopt);
    return plural.found() ? std::optional(*phonemes + u' ' + *plural.phonemes) : phonemes;
}

bool Lexicon::extendNumber(const QString& text, bool first, const QString& numFlags, NumberParts& parts) const
{
    const QStringList words = letterRuns(text);
    if (words.isEmpty())
        return false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == QLatin1String("and") && !numFlags.contains(u'&')) {
            if (numFlags.contains(u'n') && !parts.empty())
                parts.back().phonemes += QStringLiteral("ən");
            continue;
        }
        if (first && i == 0 && words.size() >= 2 && w == QLatin1String("one") && numFlags.contains(u'a')) {
            parts.push_back({QStringLiteral("ə"), 4});
            continue;
        }
        const std::optional<double> stress = w == QLatin1String("point") ? std::optional(-2.0) : std::nullopt;
        const LexiconResult entry = lookupEntry(w, std::nullopt, stress, std::nullopt);
        if (!entry.phonemes || !entry.rating)
            return false;
        parts.push_back({*entry.phonemes, *entry.rating});
    }
    return true;
}

bool Lexicon::appendLookup(const QString& word, std::optional<double> stress, NumberParts& parts) const
{
    const LexiconResult entry = lookupEntry(word, std::nullopt, stress, std::nullopt);
    if (!entry.phonemes || !entry.rating)
        return false;
    parts.push_back({*entry.phonemes, *entry.rating});
    return true;
}

bool Lexicon::appendUnit(const QString& unit, qint64 amount, NumberParts& parts) const
{
    if (amount == 1 || unit == QLatin1String("pence"))
        return appendLookup(unit, std::nullopt, parts);
    const LexiconResult plural = stemS(unit + u's', std::nullopt, std::nullopt, std::nullopt);
    if (!plural.phonemes)
        return false;
    parts.push_back({*plural.phonemes, 4});
    return true;
}

std::optional<QString> Lexicon::parseIntegerPart(const QString& text, bool allowEmpty)
{
    if (text.isEmpty())
        return allowEmpty ? std::optional<QString>(QStringLiteral("0")) : std::nullopt;
    const QStringList pieces = text.split(u',');
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || !allNumberCharacters(piece))
            return std::nullopt;
    }
    if (pieces.size() > 1) {
        const qsizetype head = characterCount(pieces.front());
        if (head < 1 || head > 3)
            return std::nullopt;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (characterCount(pieces[i]) != 3)
                return std::nullopt;
        }
    }
    const QString joined = pieces.join(QString());
    if (joined.isEmpty() || characterCount(joined) > maximumDigits)
        return std::nullopt;
    return joined;
}

std::optional<qint64> Lexicon::parseInteger(const QString& text)
{
    if (!isAsciiDigits(text) || text.size() > maximumDigits)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace lumavoce
