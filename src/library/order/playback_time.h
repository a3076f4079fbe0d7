#pragma once

// Playback times as the playback bar and the reading checks show them: "m:ss" below an hour,
// "h:mm:ss" from an hour on.

#include <QString>

namespace lumavoce {

// Negative, infinite and not-a-number inputs count as 0; fractions of a second are dropped.
// Inputs beyond any playback (above about 9e18 seconds) give the hours of that bound.
QString formattedPlaybackTime(double seconds);

} // namespace lumavoce
