#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"

#include "platform/text/graphemes.h"
#include "platform/text/regular_expression.h"

namespace lumavoce {

namespace {

constexpr qsizetype maximumTokens = 8192;
constexpr qsizetype maximumEnglishScalars = 4096;
constexpr qsizetype maximumPhonemeScalars = 65536;

bool isSmallKana(const QString& kana)
{
    static const QStringList small{u"ゃ"_qs, u"ゅ"_qs, u"ょ"_qs, u"ぁ"_qs, u"ぃ"_qs, u"ぅ"_qs, u"ぇ"_qs, u"ぉ"_qs};
    return small.contains(kana);
}

bool isIterationMark(const QString& kana)
{
    static const QStringList marks{u"〃"_qs, u"々"_qs, u"ゝ"_qs, u"ゞ"_qs, u"ヽ"_qs};
    return marks.contains(kana);
}

// The assimilated sound of "ん" before a kana read as `nextEntry`.
QString syllabicNasal(const QString& nextEntry)
{
    if (nextEntry.isEmpty())
        return u"ɴ"_qs;
    const QChar first = nextEntry.front();
    if (first == u'm' || first == u'p' || first == u'b')
        return u"m"_qs;
    if (first == u'k' || first == u'ɡ')
        return u"ŋ"_qs;
    if (first == u'ɲ' || first == u'ʨ' || first == u'ʥ')
        return u"ɲ"_qs;
    if (first == u'n' || first == u't' || first == u'd' || first == u'ɾ' || first == u'z')
        return u"n"_qs;
    return u"ɴ"_qs;
}

qsizetype scalarCount(const QString& text)
{
    return text.toUcs4().size();
}

bool hasNonAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

bool isPassThrough(QChar c)
{
    static const QString passing = u" !\"(),.:;?[]—…"_qs;
    return passing.contains(c);
}

bool isOnlySpace(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

bool isUtf8LongerThan(const QString& text, qint64 bytes)
{
    return text.toUtf8().size() > bytes;
}

QStringList graphemes(const QString& text)
{
    QStringList out;
    forEachComposedCharacter(text, [&](TextRange range) {
        out.append(text.mid(range.location, range.length));
        return true;
    });
    return out;
}

Result<QString, JapaneseFrontendError> readKana(const JapaneseLegacyFrontend::Word& group,
                                                const QHash<QString, QString>& table)
{
    const QStringList kana = graphemes(group.hira);
    QString phonemes;
    for (qsizetype i = 0; i < kana.size(); ++i) {
        const std::optional<QString> previous = i > 0 ? std::optional(kana[i - 1]) : std::nullopt;
        const std::optional<QString> next = i + 1 < kana.size() ? std::optional(kana[i + 1]) : std::nullopt;
        auto read = JapaneseLegacyFrontend::readingToPhonemes(previous, kana[i], next, table);
        if (!read)
            return fail(read.error());
        phonemes += *read;
    }
    return phonemes;
}

Result<QString, JapaneseFrontendFailure> readGroup(const JapaneseLegacyFrontend::Word& group,
                                                   const QHash<QString, QString>& englishReadings,
                                                   const QHash<QString, QString>& table)
{
    if (!englishReadings.isEmpty() && englishReadings.contains(group.surface)) {
        const QString english = englishReadings.value(group.surface);
        if (english.isEmpty() || scalarCount(english) > maximumEnglishScalars)
            return fail(JapaneseFrontendError::unsupportedReading);
        return english;
    }
    if (hasNonAscii(group.surface)) {
        if (group.type == JapaneseLegacyFrontend::kanaType) {
            auto read = readKana(group, table);
            if (!read)
                return fail(read.error());
            return *read;
        }
        if (group.type == JapaneseLegacyFrontend::symbolType) {
            QString phonemes;
            for (const uint scalar : group.surface.toUcs4()) {
                const char32_t one = scalar;
                const auto entry = table.constFind(QString::fromUcs4(&one, 1));
                if (entry == table.constEnd())
                    return fail(JapaneseFrontendError::unsupportedReading);
                phonemes += *entry;
            }
            return phonemes;
        }
        return fail(JapaneseFrontendError::unsupportedReading);
    }
    for (const QChar c : group.surface) {
        if (!isPassThrough(c))
            return fail(JapaneseFrontendError::unsupportedText);
    }
    return group.surface;
}

bool isGlottalSpaceDropped(const QString& text, qsizetype i)
{
    static const QString afterPunctuation = u"!\",.:;?»—…”"_qs;
    static const QString openingQuotes = u"\"«“"_qs;
    const bool glottalNext = i + 1 < text.size() && text[i + 1] == u'ʔ';
    const bool glottalBefore = i > 0 && text[i - 1] == u'ʔ';
    const bool punctuationBefore = i > 0 && afterPunctuation.contains(text[i - 1]);
    const bool quoteNext = i + 1 < text.size() && openingQuotes.contains(text[i + 1]);
    return (glottalNext && !punctuationBefore) || (glottalBefore && !quoteNext);
}

// The joined groups, tidied: outer space trimmed, runs of white space made one space, brackets
// made guillemets, and spaces next to a glottal stop dropped where no punctuation or opening
// quote stands on the other side.
QString tidy(const QString& joined)
{
    static const RegularExpression whiteSpaceRun = makeRegularExpression(u"\\s+"_qs).value();
    QString text = whiteSpaceRun.replacingAllMatches(joined.trimmed(), u" "_qs).value_or(joined.simplified());
    text.replace(u'(', u'«').replace(u')', u'»');
    // Every candidate is one space judged on the text as it stands, so one pass decides them all.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' && isGlottalSpaceDropped(text, i))
            continue;
        out.append(text[i]);
    }
    return out;
}

} // namespace

QString JapaneseLegacyFrontend::katakanaToHiragana(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6)
            c = QChar(c.unicode() - 0x60);
    }
    return out;
}

Result<QString, JapaneseFrontendError> JapaneseLegacyFrontend::readingToPhonemes(const std::optional<QString>& previous,
                                                                                 const QString& current,
                                                                                 const std::optional<QString>& next,
                                                                                 const QHash<QString, QString>& table)
{
    if (isIterationMark(current))
        return fail(JapaneseFrontendError::unsupportedReading);
    if (previous) {
        const auto pair = table.constFind(*previous + current);
        if (pair != table.constEnd())
            return *pair;
    }
    if (next && table.contains(current + *next))
        return QString();
    if (next && isSmallKana(*next)) {
        if (current == u"っ")
            return QString();
        const auto own = table.constFind(current);
        const auto small = table.constFind(*next);
        if (own != table.constEnd() && small != table.constEnd()) {
            QStringList characters = graphemes(*own);
            if (!characters.isEmpty())
                characters.removeLast();
            return characters.join(QString()) + *small;
        }
        return fail(JapaneseFrontendError::unsupportedReading);
    }
    if (isSmallKana(current))
        return QString();
    if (current == u"ー")
        return u"ː"_qs;
    if (current == u"っ")
        return u"ʔ"_qs;
    if (current == u"ん")
        return syllabicNasal(next ? table.value(*next) : QString());
    const auto entry = table.constFind(current);
    if (entry != table.constEnd())
        return *entry;
    return fail(JapaneseFrontendError::unsupportedReading);
}

Result<QString, JapaneseFrontendFailure> JapaneseLegacyFrontend::phonemizeTokens(
    const QList<JapaneseMorphToken>& tokens, const QHash<QString, QString>& englishReadings,
    const QHash<QString, QString>& table, const QSet<QString>& words, qint64 maximumWordUTF8,
    const CancellationToken& token)
{
    if (token.isCancelled())
        return fail(CancellationError{});
    if (tokens.isEmpty() || tokens.size() > maximumTokens)
        return fail(JapaneseFrontendError::invalidTokenization);

    QList<Word> read;
    read.reserve(tokens.size());
    for (const JapaneseMorphToken& morph : tokens) {
        const QString& reading = !morph.pron.isEmpty() ? morph.pron
            : !morph.kana.isEmpty()                    ? morph.kana
                                                       : morph.surface;
        const qint64 type = (morph.charType == 7 || !morph.unknown) ? kanaType : morph.charType;
        read.append(Word{morph.surface, katakanaToHiragana(reading), type});
    }

    QList<Word> groups;
    for (qsizetype h = 0; h < read.size();) {
        if (token.isCancelled())
            return fail(CancellationError{});
        qsizetype runEnd = h + 1;
        if (!englishReadings.contains(read[h].surface)) {
            while (runEnd < read.size() && read[runEnd].type == read[h].type
                   && !englishReadings.contains(read[runEnd].surface))
                ++runEnd;
        }
        qsizetype groupEnd = h + 1;
        QString joined;
        for (qsizetype end = h + 1; end <= runEnd; ++end) {
            joined += read[end - 1].surface;
            if (isUtf8LongerThan(joined, maximumWordUTF8))
                break;
            if (words.contains(joined))
                groupEnd = end;
        }
        Word group{QString(), QString(), read[h].type};
        for (qsizetype i = h; i < groupEnd; ++i) {
            group.surface += read[i].surface;
            group.hira += read[i].hira;
        }
        groups.append(std::move(group));
        h = groupEnd;
    }

    static const QString openerSurfaces = u"「『«"_qs;
    static const QString closerSurfaces = u"」』»"_qs;
    QStringList phonemes;
    QList<bool> spaceAfter;
    phonemes.reserve(groups.size());
    spaceAfter.reserve(groups.size());
    for (const Word& group : groups) {
        if (token.isCancelled())
            return fail(CancellationError{});
        auto result = readGroup(group, englishReadings, table);
        if (!result)
            return fail(result.error());
        QString text = std::move(*result);
        if (text.isEmpty() && !isOnlySpace(group.surface))
            return fail(JapaneseFrontendError::unsupportedReading);
        const bool opener = (group.surface.size() == 1 && openerSurfaces.contains(group.surface))
            || (!text.isEmpty() && u"(["_qs.contains(text));
        const bool closer = (group.surface.size() == 1 && closerSurfaces.contains(group.surface))
            || (!text.isEmpty() && u"]).,?!:"_qs.contains(text));
        if (opener) {
            if (!spaceAfter.isEmpty())
                spaceAfter.back() = true;
            spaceAfter.append(false);
        } else if (closer) {
            if (!spaceAfter.isEmpty())
                spaceAfter.back() = false;
            spaceAfter.append(true);
        } else {
            spaceAfter.append(text != u" ");
        }
        text.remove(u'っ');
        phonemes.append(std::move(text));
    }

    QString joined;
    for (qsizetype i = 0; i < phonemes.size(); ++i) {
        joined += phonemes[i];
        if (spaceAfter[i])
            joined += u' ';
    }
    const QString result = tidy(joined);
    if (result.isEmpty() || scalarCount(result) > maximumPhonemeScalars)
        return fail(JapaneseFrontendError::invalidChunks);
    return result;
}

} // namespace lumavoce
