#pragma once

// The preference keys of the store's own persisted properties: written by their setters, read
// back at start-up.

#include <QString>

namespace lumavoce::store_keys {

inline const QString appearance = QStringLiteral("appearance");
inline const QString sortOrder = QStringLiteral("library.sortOrder");
inline const QString manualOrder = QStringLiteral("library.manualOrder");
inline const QString fontPercent = QStringLiteral("reader.fontPercent");
// The text size of earlier versions, read once to find the percentage.
inline const QString textSize = QStringLiteral("reader.textSize");
inline const QString followsSpokenLine = QStringLiteral("reader.followsSpokenLine");

} // namespace lumavoce::store_keys
