#pragma once

// The preference keys of the listening choices: written by reading as the user chooses, read back
// by the store's start-up.

#include <QString>

namespace lumavoce::listening_keys {

inline const QString preferredRate = QStringLiteral("playback.preferredRate");
inline const QString preferredVoice = QStringLiteral("preferredNeuralVoice");
inline const QString readingLanguageOverrides = QStringLiteral("readingLanguageOverrides");

} // namespace lumavoce::listening_keys
