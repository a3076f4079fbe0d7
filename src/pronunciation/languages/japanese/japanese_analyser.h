#pragma once

// The morphological analyser as the Japanese phonemizer uses it: opened once on a dictionary
// folder, then asked for the JSON token array of a UTF-8 text. The real one is the MeCab shim;
// tests put crafted answers in its place.
//
// Threads: an analyser is used by one caller at a time (the phonemizer's worker).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumavoce {

class JapaneseAnalyser {
public:
    virtual ~JapaneseAnalyser() = default;
    // The token array for `utf8`, or nothing when the analyser refuses it.
    virtual std::optional<QByteArray> analyse(const QByteArray& utf8) = 0;
};

// Opens an analyser on an absolute dictionary folder; null when it refuses the dictionary.
using JapaneseAnalyserOpener = std::function<std::unique_ptr<JapaneseAnalyser>(const QString& dictionaryFolder)>;

// The MeCab shim.
std::unique_ptr<JapaneseAnalyser> openMecabAnalyser(const QString& dictionaryFolder);

} // namespace lumavoce
