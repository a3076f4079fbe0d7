/*
 * Reads a speller's JSON configuration strictly. Two lambdas fetch the fields and lower a shared
 * flag on a missing key or a wrong type; the flag is tested once at the end, so a partly filled
 * configuration is never returned. Whether the values suit the model is left to
 * NativeBARTG2P::checkConfiguration.
 */
#include "pronunciation/english/fallback/bart_configuration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace lumavoce {

Result<BARTConfiguration, NativeEnglishPhonemizerError> BARTConfiguration::decode(const QByteArray& json)
{
    const auto invalid = fail(NativeEnglishPhonemizerError::of(NativeEnglishPhonemizerError::Kind::assetsInvalid));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return invalid;
    const QJsonObject object = document.object();
    bool ok = true;
    const auto integer = [&](const char* key) -> qint64 {
        const QJsonValue value = object.value(QLatin1String(key));
        const double number = value.toDouble();
        // A missing key is undefined rather than a double and fails here. 64.0 passes and 64.5
        // does not. The bound lies just under 2^53, where a double still holds each integer
        // exactly, so the cast loses nothing. Negative numbers pass.
        if (!value.isDouble() || std::floor(number) != number || std::fabs(number) > 9.0e15) {
            ok = false;
            return 0;
        }
        return qint64(number);
    };
    const auto text = [&](const char* key) -> QString {
        const QJsonValue value = object.value(QLatin1String(key));
        // An empty string is accepted; only absence or another type fails.
        if (!value.isString()) {
            ok = false;
            return {};
        }
        return value.toString();
    };
    BARTConfiguration configuration;
    configuration.bosTokenID = integer("bos_token_id");
    configuration.decoderStartTokenID = integer("decoder_start_token_id");
    configuration.dModel = integer("d_model");
    configuration.encoderLayers = integer("encoder_layers");
    configuration.decoderLayers = integer("decoder_layers");
    configuration.encoderAttentionHeads = integer("encoder_attention_heads");
    configuration.decoderAttentionHeads = integer("decoder_attention_heads");
    configuration.eosTokenID = integer("eos_token_id");
    configuration.graphemeChars = text("grapheme_chars");
    configuration.maxPositionEmbeddings = integer("max_position_embeddings");
    configuration.modelType = text("model_type");
    configuration.padTokenID = integer("pad_token_id");
    configuration.phonemeChars = text("phoneme_chars");
    configuration.vocabSize = integer("vocab_size");
    if (!ok)
        return invalid;
    return configuration;
}

} // namespace lumavoce
