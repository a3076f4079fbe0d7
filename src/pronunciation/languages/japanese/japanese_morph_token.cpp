/*
 * Carries analyser morphemes between JSON and JapaneseMorphToken, and parses an analyser's whole
 * answer into a list of them.
 */
#include "pronunciation/languages/japanese/japanese_morph_token.h"

namespace lumavoce {

QJsonValue JsonCoder<JapaneseMorphToken>::encode(const JapaneseMorphToken& token)
{
    QJsonObject object{
        {"surface", token.surface},   {"pron", token.pron},       {"kana", token.kana},
        {"charType", token.charType}, {"unknown", token.unknown},
    };
    // Only the two offsets are optional, so they go through insertJson and not the initialiser
    // list above.
    insertJson(object, u"startUTF8", token.startUTF8);
    insertJson(object, u"lengthUTF8", token.lengthUTF8);
    return object;
}

Result<JapaneseMorphToken, JsonError> JsonCoder<JapaneseMorphToken>::decode(const QJsonValue& value,
                                                                            const JsonPath& path)
{
    JsonObjectReader read(value, path);
    JapaneseMorphToken token;
    // The reader remembers a failure and is tested once, after the last field, so nothing may rely
    // on `token` before that test. These five fields must be present.
    token.surface = read.required<QString>(u"surface");
    token.pron = read.required<QString>(u"pron");
    token.kana = read.required<QString>(u"kana");
    token.charType = read.required<qint64>(u"charType");
    token.unknown = read.required<bool>(u"unknown");
    // A missing offset is accepted here, but checkTokenCoverage later refuses a token that lacks
    // either one.
    token.startUTF8 = read.optional<qint64>(u"startUTF8");
    token.lengthUTF8 = read.optional<qint64>(u"lengthUTF8");
    if (!read)
        return fail(read.error());
    return token;
}

Result<QList<JapaneseMorphToken>, JsonError> decodeJapaneseMorphTokens(QByteArrayView json)
{
    return decodeJson<QList<JapaneseMorphToken>>(json);
}

} // namespace lumavoce
