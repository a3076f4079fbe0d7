#pragma once

// The Japanese pack's pinned files, relative to the installed pack's models folder: the five
// UniDic dictionary files and the kana reading resources.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace lumavoce::JapaneseResourcePins {

struct Asset {
    qint64 bytes = 0;
    QByteArray sha256; // lowercase hexadecimal, 64 digits
    bool operator==(const Asset&) const = default;
};

// Sorted by relative path, so the dictionary files come before "Japanese/cutlet.json".
const QMap<QString, Asset>& assets();

// The folder, relative to the models folder, that the analyser opens.
inline constexpr const char* dictionaryFolder = "Japanese/UniDic";
inline constexpr const char* resourcesFile = "Japanese/cutlet.json";

} // namespace lumavoce::JapaneseResourcePins
