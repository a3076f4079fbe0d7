#pragma once

// The pins of the English pronunciation assets in "NeuralReaderAssets", compiled into the program
// (never read from the resources folder at run time). The build writes their values from the
// files it generates and copies; the tokenizer's pin is the Kokoro layer's.

#include "pronunciation/english/lexicon/data_resources_util.h"

#include <QStringList>

namespace lumavoce {

// The four dictionaries: "us_gold.json", "us_silver.json", "gb_gold.json", "gb_silver.json".
const DataResourcesUtil::ExpectedAssets& expectedDictionaryAssets();

// The eleven pronunciation assets the manifest must list: the four dictionaries, the tokenizer
// and the two dialects' fallback configuration, encoder and decoder.
const DataResourcesUtil::ExpectedAssets& expectedG2PAssets();

// The eleven names in order.
QStringList g2pAssetNames();

} // namespace lumavoce
