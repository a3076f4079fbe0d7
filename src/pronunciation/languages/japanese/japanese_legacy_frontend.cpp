#include "pronunciation/languages/japanese/japanese_legacy_frontend.h"

#include "foundation/json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumavoce {

namespace {

constexpr qsizetype maximumResourceBytes = 4194304;
constexpr qsizetype minimumMappingEntries = 164;
constexpr qsizetype maximumMappingEntries = 256;
constexpr qsizetype maximumWords = 200000;
constexpr qsizetype extensionEntries = 16;

std::optional<QHash<QString, QString>> stringMap(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QHash<QString, QString> map;
    map.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace

Result<JapaneseLegacyFrontend, JapaneseFrontendError> JapaneseLegacyFrontend::decodeResources(QByteArrayView bytes)
{
    const auto invalid = fail(JapaneseFrontendError::invalidAsset);
    if (bytes.size() > maximumResourceBytes)
        return invalid;
    const auto parsed = parseJson(bytes);
    if (!parsed)
        return invalid;
    JsonObjectReader read(*parsed, JsonPath::root());
    const qint64 schema = read.required<qint64>(u"schema");
    const QString identity = read.required<QString>(u"identity");
    if (!read || schema != 1 || identity != u"misaki-0.9.4-cutlet-unidic-2.1.2")
        return invalid;

    const auto mapping = stringMap(read.object().value(u"mapping"));
    const auto extensions = stringMap(read.object().value(u"extensions"));
    const QJsonValue wordList = read.object().value(u"words");
    if (!mapping || !extensions || !wordList.isArray())
        return invalid;
    if (mapping->size() < minimumMappingEntries || mapping->size() > maximumMappingEntries
        || extensions->size() != extensionEntries)
        return invalid;
    const QJsonArray array = wordList.toArray();
    if (array.isEmpty() || array.size() > maximumWords)
        return invalid;

    JapaneseLegacyFrontend frontend;
    frontend.table = *mapping;
    frontend.extensions = *extensions;
    frontend.words.reserve(array.size());
    for (const QJsonValue& entry : array) {
        if (!entry.isString())
            return invalid;
        const QString word = entry.toString();
        frontend.maximumWordUTF8 = std::max<qint64>(frontend.maximumWordUTF8, word.toUtf8().size());
        frontend.words.insert(word);
    }
    return frontend;
}

} // namespace lumavoce
