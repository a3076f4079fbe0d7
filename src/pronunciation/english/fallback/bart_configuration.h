#pragma once

// The configuration of a neural speller model: token ids, sizes and the grapheme and phoneme
// alphabets whose positions are the model's input and output ids.

#include "foundation/result.h"
#include "pronunciation/english/fallback/native_english_phonemizer_error.h"

#include <QByteArray>
#include <QString>

namespace lumavoce {

struct BARTConfiguration {
    qint64 bosTokenID = 0;
    qint64 decoderStartTokenID = 0;
    qint64 dModel = 0;
    qint64 encoderLayers = 0;
    qint64 decoderLayers = 0;
    qint64 encoderAttentionHeads = 0;
    qint64 decoderAttentionHeads = 0;
    qint64 eosTokenID = 0;
    QString graphemeChars;
    qint64 maxPositionEmbeddings = 0;
    QString modelType;
    qint64 padTokenID = 0;
    QString phonemeChars;
    qint64 vocabSize = 0;

    // All fourteen keys are required, with their JSON types; anything else is assetsInvalid.
    static Result<BARTConfiguration, NativeEnglishPhonemizerError> decode(const QByteArray& json);

    bool operator==(const BARTConfiguration&) const = default;
};

} // namespace lumavoce
