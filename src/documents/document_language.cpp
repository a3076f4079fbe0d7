#include "documents/document_language.h"

#include "platform/text/case_mapping.h"
#include "platform/text/whitespace.h"

#include <QSet>
#include <algorithm>

namespace lumavoce {

namespace {

constexpr qsizetype maximumTagUtf8Bytes = 255;

bool isAsciiLetter(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlphanumeric(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool allLetters(QStringView subtag)
{
    return std::all_of(subtag.begin(), subtag.end(), isAsciiLetter);
}

bool allDigits(QStringView subtag)
{
    return std::all_of(subtag.begin(), subtag.end(), isAsciiDigit);
}

bool allAlphanumeric(QStringView subtag)
{
    return std::all_of(subtag.begin(), subtag.end(), isAsciiAlphanumeric);
}

bool isLanguage(QStringView s)
{
    return s.size() >= 2 && s.size() <= 8 && allLetters(s);
}
bool isExtlang(QStringView s)
{
    return s.size() == 3 && allLetters(s);
}
bool isScript(QStringView s)
{
    return s.size() == 4 && allLetters(s);
}
bool isRegion(QStringView s)
{
    return (s.size() == 2 && allLetters(s)) || (s.size() == 3 && allDigits(s));
}
bool isVariant(QStringView s)
{
    return ((s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && isAsciiDigit(s.front()))) && allAlphanumeric(s);
}
bool isSingleton(QStringView s)
{
    return s.size() == 1 && isAsciiAlphanumeric(s.front()) && s.front() != u'x';
}
bool isExtensionSubtag(QStringView s)
{
    return s.size() >= 2 && s.size() <= 8 && allAlphanumeric(s);
}
bool isPrivateUseSubtag(QStringView s)
{
    return s.size() >= 1 && s.size() <= 8 && allAlphanumeric(s);
}

// Language, extended languages, script, region, variants, extensions, private use, left to
// right, every subtag consumed.
bool isWellFormedTag(QStringView tag)
{
    const QList<QStringView> subtags = tag.split(u'-', Qt::KeepEmptyParts);
    qsizetype index = 0;
    const auto atEnd = [&] { return index >= subtags.size(); };
    const auto current = [&] { return subtags[index]; };

    if (atEnd() || !isLanguage(current()))
        return false;
    const bool allowsExtlang = current().size() <= 3;
    ++index;
    if (allowsExtlang) {
        for (int count = 0; count < 3 && !atEnd() && isExtlang(current()); ++count)
            ++index;
    }
    if (!atEnd() && isScript(current()))
        ++index;
    if (!atEnd() && isRegion(current()))
        ++index;

    QSet<QStringView> variants;
    while (!atEnd() && isVariant(current())) {
        if (variants.contains(current()))
            return false;
        variants.insert(current());
        ++index;
    }

    QSet<QChar> singletons;
    while (!atEnd() && isSingleton(current())) {
        const QChar singleton = current().front();
        if (singletons.contains(singleton))
            return false;
        singletons.insert(singleton);
        ++index;
        qsizetype subtagCount = 0;
        while (!atEnd() && isExtensionSubtag(current())) {
            ++index;
            ++subtagCount;
        }
        if (subtagCount == 0)
            return false;
    }

    if (!atEnd() && current() == u"x") {
        ++index;
        qsizetype subtagCount = 0;
        while (!atEnd() && isPrivateUseSubtag(current())) {
            ++index;
            ++subtagCount;
        }
        if (subtagCount == 0)
            return false;
    }
    return atEnd();
}

} // namespace

std::optional<QString> canonicalLanguageTag(const QString& text)
{
    const QString tag = lowercased(trimmedText(text));
    if (tag.toUtf8().size() > maximumTagUtf8Bytes)
        return std::nullopt;
    if (!isWellFormedTag(tag))
        return std::nullopt;
    return tag;
}

QString primaryLanguageSubtag(const QString& tag)
{
    const qsizetype hyphen = tag.indexOf(u'-');
    return hyphen < 0 ? tag : tag.left(hyphen);
}

size_t qHash(const DocumentLanguageTag& tag, size_t seed) noexcept
{
    return ::qHash(tag.identifier, seed);
}

DocumentLanguageMetadata DocumentLanguageMetadata::fromRawTags(const QStringList& rawTags)
{
    DocumentLanguageMetadata metadata;
    for (const QString& raw : rawTags) {
        const std::optional<QString> canonical = canonicalLanguageTag(raw);
        if (!canonical) {
            metadata.containsUnrecognizedTags = true;
            continue;
        }
        const DocumentLanguageTag tag{*canonical};
        if (!metadata.tags.contains(tag))
            metadata.tags.append(tag);
    }
    return metadata;
}

size_t qHash(const DocumentLanguageMetadata& metadata, size_t seed) noexcept
{
    seed = ::qHash(metadata.tags.size(), seed);
    for (const DocumentLanguageTag& tag : metadata.tags)
        seed = qHash(tag, seed);
    return ::qHash(metadata.containsUnrecognizedTags, seed);
}

} // namespace lumavoce
