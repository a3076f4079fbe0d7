#pragma once

// Lenient decoding of stored preference values: whatever a value holds, these give a usable
// result (the default when it is unusable). Pure functions over the stored values.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace lumavoce {

inline constexpr int minimumReaderFontPercent = 70;
inline constexpr int maximumReaderFontPercent = 160;
inline constexpr int defaultReaderFontPercent = 90;

int clampedReaderFontPercent(qint64 percent);

// A stored number that is not a Boolean, is finite and whole, clamped to 70...160; anything
// else gives 90.
int fontPercentFromStoredNumber(const QVariant& stored);

// The stored text size: "reader.fontPercent" when it holds a value, else the older
// "reader.textSize" ("small" 80, "standard" 90, "large" 115, "larger" 130, exactly as written),
// else 90.
int decodeReaderFontPercent(const std::optional<QVariant>& fontPercent, const std::optional<QVariant>& textSize);

// The dictionary only when every value in it is text; otherwise (or without one) empty.
QMap<QString, QString> stringDictionaryFromAnyDictionary(const std::optional<QVariant>& stored);

// The texts that are UUIDs (hyphenated, 36 characters, either case), in order; others dropped.
QList<QUuid> uuidsFromStoredTexts(const std::optional<QStringList>& texts);

// The canonical upper-case text of a UUID, as stored.
QString storedUUIDText(const QUuid& id);
QStringList storedUUIDTexts(const QList<QUuid>& ids);

// A stored rate: nothing without a value; a number that is not a Boolean as a 32-bit float;
// anything else 1.0. Not yet snapped to the player's steps.
std::optional<float> storedPlaybackRate(const std::optional<QVariant>& stored);

// True for integer and floating-point values (never a Boolean or text).
bool isStoredNumber(const QVariant& stored);

} // namespace lumavoce
