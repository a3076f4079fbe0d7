#pragma once

// One morpheme of the morphological analyser's answer, as the Japanese front end reads it.

#include "foundation/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

struct JapaneseMorphToken {
    QString surface;                  // the morpheme exactly as written in the analysed text
    QString pron;                     // the dictionary's pronunciation; empty when it gives none
    QString kana;                     // the dictionary's kana reading; empty when it gives none
    qint64 charType = 0;              // the morpheme's character class in the dictionary
    bool unknown = false;             // true for a morpheme the dictionary does not know
    std::optional<qint64> startUTF8;  // byte offset of `surface` in the UTF-8 text
    std::optional<qint64> lengthUTF8; // byte length of `surface`

    bool operator==(const JapaneseMorphToken&) const = default;
};

template<>
struct JsonCoder<JapaneseMorphToken> {
    static QJsonValue encode(const JapaneseMorphToken& token);
    static Result<JapaneseMorphToken, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

// The analyser's whole answer: a JSON array of token objects.
Result<QList<JapaneseMorphToken>, JsonError> decodeJapaneseMorphTokens(QByteArrayView json);

} // namespace lumavoce
