// Volumes on the interface's 0..65535 scale against a card's own steps.
// Where an element reports its range in decibels the scale follows what a
// person hears: linear in dB over small ranges (24 dB or less), and over
// larger ones linear in loudness (10^(dB/60)), so the lower end of a
// -96 dB range does not take half of the slider. Without dB information the
// scale is linear in the card's raw steps.
#pragma once

#include "platform/multimedia.h"

namespace platform::alsa {

// dB values are in hundredths of a decibel, as ALSA gives them; a minimum
// at or below kMuteDb means the lowest step is silence.
inline constexpr long kMuteDb = -9999999;

LONG PositionFromDb(long db, long minDb, long maxDb);
// The dB value for a position; the caller picks the nearest step.
double DbFromPosition(LONG position, long minDb, long maxDb);

LONG PositionFromRaw(long raw, long minRaw, long maxRaw);
long RawFromPosition(LONG position, long minRaw, long maxRaw);

}  // namespace platform::alsa
