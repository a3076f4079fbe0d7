#pragma once

// The playback bar's texts that follow from the player's values: the speed menu's items and
// label, the sleep timer's items and state, and the title line. Rates and times are shown as
// they are; word texts come back in the interface language.

#include "playback/playback_state.h"

#include <QString>

#include <optional>

namespace lumavoce {

// A speed item: "1.0×" for exactly 1, else two decimals ("1.25×", "0.80×").
QString speedItemText(float rate);
// The speed menu's own label: two significant digits of the rate widened to double, so 1.25
// reads "1.2×" and 1.15 (1.1499999…) reads "1.1×". Locale-independent, like the items.
QString speedMenuLabel(float rate);

// "Off", "15 minutes", "30 minutes", "1 hour", "End of chapter": English keys, not translated.
QString sleepTimerItemKey(SleepTimerOption option);
// The timer's state: the remaining time when there is one ("14:59"), else "Chapter end" while
// an option is set, else "Off". Translated.
QString sleepTimerLabel(SleepTimerOption option, std::optional<double> remaining);

// The library's title line: the open book's name, or "Lumavoce" without one.
QString transportTitle(const std::optional<QString>& displayName);
// The status line: the player's state in words, translated.
QString transportStatus(PlaybackState state);

} // namespace lumavoce
