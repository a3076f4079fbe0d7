/*
 * Parses and checks a lexicon file, and builds the word table only from entries that pass. Checks
 * run from cheap to costly: byte size, header, entry counts, then each symbol and word. The
 * allowed symbols are collected first because every pronunciation is tested against them. One bad
 * entry refuses the whole file.
 */
#include "pronunciation/languages/lexical/goruut_lexicon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumavoce {

// Counts a surrogate pair once, by skipping its high half: "a" followed by one emoji is three
// UTF-16 units but two scalars. An unpaired surrogate counts as one.
qsizetype scalarCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()))
            ++count;
    }
    return count;
}

// Empty text passes, so callers that need content test for it themselves.
bool GoruutLexicon::allows(const QString& text) const
{
    for (const char32_t c : text.toStdU32String()) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

Result<GoruutLexicon, OptionalSpeechError> GoruutLexicon::load(QByteArrayView bytes, const QString& locale)
{
    constexpr auto refused = OptionalSpeechError::invalidAsset;
    if (bytes.size() > maximumBytes)
        return fail(refused);
    const std::optional<GoruutLanguageRow> row = goruutLanguageRow(locale);
    if (!row)
        return fail(refused);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(refused);
    const QJsonObject root = document.object();
    const QJsonValue schema = root.value(u"schemaVersion");
    // A missing key reads as an undefined value, which equals none of the expected ones, so every
    // header field is required. The schema version must be a number; the string "1" is refused.
    if (!schema.isDouble() || schema.toDouble() != 1.0 || root.value(u"locale") != QJsonValue(locale)
        || root.value(u"goruutLanguage") != QJsonValue(row->language)
        || root.value(u"modelKind") != QJsonValue(goruutModelKindName(row->modelKind))
        || root.value(u"goruutVersion") != QJsonValue(QStringLiteral("0.6.3")))
        return fail(refused);
    const QJsonValue lookupValue = root.value(u"lookup");
    const QJsonValue allowedValue = root.value(u"allowedPhonemes");
    if (!lookupValue.isObject() || !allowedValue.isArray())
        return fail(refused);
    const QJsonObject lookup = lookupValue.toObject();
    const QJsonArray allowedPhonemes = allowedValue.toArray();
    if (lookup.isEmpty() || lookup.size() > maximumEntries || allowedPhonemes.size() > maximumAllowedEntries)
        return fail(refused);

    // Filled by position, so the order must follow the struct's members; the two empty braces are
    // lookup and allowed.
    GoruutLexicon lexicon{locale, row->language, row->modelKind, {}, {}};
    for (const QJsonValue& entry : allowedPhonemes) {
        if (!entry.isString())
            return fail(refused);
        const std::u32string symbol = entry.toString().toStdU32String();
        // A symbol of several scalars, such as "t͡ʃ", is skipped without an error, since allows
        // tests one scalar at a time.
        if (symbol.size() == 1)
            lexicon.allowed.insert(symbol.front());
    }
    // Pieces of compounds are joined with a space, so a voice that cannot read it is unusable
    // here.
    if (!lexicon.allowed.contains(U' '))
        return fail(refused);
    lexicon.lookup.reserve(lookup.size());
    for (auto it = lookup.begin(); it != lookup.end(); ++it) {
        if (!it.value().isString())
            return fail(refused);
        const QString key = it.key();
        const QString value = it.value().toString();
        const qsizetype keyScalars = scalarCount(key);
        const qsizetype valueScalars = scalarCount(value);
        // Keys are stored as written, without case folding or composition; one not in the form
        // normalizeText produces is loaded but not matched.
        if (keyScalars == 0 || keyScalars > maximumKeyScalars || valueScalars == 0 || valueScalars > maximumValueScalars
            || !lexicon.allows(value))
            return fail(refused);
        lexicon.lookup.insert(key, value);
    }
    return lexicon;
}

} // namespace lumavoce
