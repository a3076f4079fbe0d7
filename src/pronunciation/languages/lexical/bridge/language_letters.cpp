#include "pronunciation/languages/lexical/bridge/language_letters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumavoce::lexical {

namespace {

void addLetters(std::set<char32_t>& letters, const QString& text)
{
    for (const char32_t c : text.toStdU32String())
        letters.insert(c);
}

bool isArrayOfStrings(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return false;
    }
    return true;
}

} // namespace

std::optional<std::set<char32_t>> languageLetters(std::string_view languageJson)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(languageJson.data(), qsizetype(languageJson.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    std::optional<QJsonValue> map;
    std::optional<QJsonValue> duplicates;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key().toLower();
        if (key == u"map" && !map)
            map = it.value();
        else if (key == u"srcduplicate" && !duplicates)
            duplicates = it.value();
    }
    if (!map || !map->isObject() || map->toObject().isEmpty())
        return std::nullopt;
    std::set<char32_t> letters;
    const QJsonObject entries = map->toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!isArrayOfStrings(it.value()))
            return std::nullopt;
        addLetters(letters, it.key());
    }
    if (duplicates && !duplicates->isNull()) {
        if (!duplicates->isArray())
            return std::nullopt;
        for (const QJsonValue& group : duplicates->toArray()) {
            if (!isArrayOfStrings(group))
                return std::nullopt;
            for (const QJsonValue& item : group.toArray())
                addLetters(letters, item.toString());
        }
    }
    return letters;
}

} // namespace lumavoce::lexical
