#pragma once

// The build's real "NeuralReaderAssets" (LUMAVOCE_RESOURCES_DIR): the generated dictionaries, the
// shipped tokenizer and the committed trained fallback spellers, read under the program's own
// pins. Include as "support/english/built_english_assets.h"; the test program links
// pronunciation_english_fallback and pronunciation_english_resources and depends on the
// `english_resources` target.

#include "foundation/digest.h"
#include "pronunciation/english/fallback/native_bart_g2p.h"
#include "pronunciation/english/lexicon/lexicon.h"
#include "pronunciation/english/resources/english_resource_pins.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace lumavoce::built_english_assets {

inline QString folder()
{
    return QStringLiteral(LUMAVOCE_RESOURCES_DIR "/NeuralReaderAssets");
}

// A file of the folder, checked against the program's pin of it.
inline QByteArray pinnedBytes(const QString& name)
{
    QFile file(folder() + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    const auto pin = expectedG2PAssets().constFind(name);
    EXPECT_NE(pin, expectedG2PAssets().cend()) << name.toStdString();
    if (pin != expectedG2PAssets().cend()) {
        EXPECT_EQ(bytes.size(), pin->bytes) << name.toStdString();
        EXPECT_EQ(hexDigest(sha256(bytes)), pin->sha256) << name.toStdString();
    }
    return bytes;
}

// One dialect's trained speller, made as the phonemizer service makes it; null (with the test
// failed) when it cannot be.
inline std::unique_ptr<NativeBARTG2P> speller(bool british)
{
    const QString prefix = british ? QStringLiteral("gb") : QStringLiteral("us");
    auto configuration = BARTConfiguration::decode(pinnedBytes(prefix + QStringLiteral("_bart_config.json")));
    EXPECT_TRUE(configuration) << prefix.toStdString();
    if (!configuration || !NativeBARTG2P::checkConfiguration(british, *configuration)) {
        ADD_FAILURE() << prefix.toStdString() << ": the configuration is not the dialect's";
        return nullptr;
    }
    auto sessions = NativeBARTG2P::createSessions(pinnedBytes(prefix + QStringLiteral("_bart_encoder.onnx")),
                                                  pinnedBytes(prefix + QStringLiteral("_bart_decoder.onnx")));
    if (!sessions) {
        ADD_FAILURE() << prefix.toStdString() << ": the sessions could not be made";
        return nullptr;
    }
    const LexiconInventories& inventories = lexiconInventories();
    return std::make_unique<NativeBARTG2P>(std::move(*configuration), std::move(*sessions),
                                           british ? inventories.gbPhonemeInventory : inventories.usPhonemeInventory);
}

// The JSON object of a generated dictionary ("us_gold.json" and so on), read as it is.
inline QJsonObject dictionary(const QString& name)
{
    return QJsonDocument::fromJson(pinnedBytes(name)).object();
}

} // namespace lumavoce::built_english_assets
