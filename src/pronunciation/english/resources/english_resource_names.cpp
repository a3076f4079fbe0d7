#include "pronunciation/english/resources/english_resource_pins.h"

namespace lumavoce {

QStringList g2pAssetNames()
{
    return {QStringLiteral("gb_bart_config.json"),  QStringLiteral("gb_bart_decoder.onnx"),
            QStringLiteral("gb_bart_encoder.onnx"), QStringLiteral("gb_gold.json"),
            QStringLiteral("gb_silver.json"),       QStringLiteral("tokenizer.json"),
            QStringLiteral("us_bart_config.json"),  QStringLiteral("us_bart_decoder.onnx"),
            QStringLiteral("us_bart_encoder.onnx"), QStringLiteral("us_gold.json"),
            QStringLiteral("us_silver.json")};
}

} // namespace lumavoce
