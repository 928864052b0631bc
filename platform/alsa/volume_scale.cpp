/*
 * Converts both ways between slider positions and a card's volume, given in hundredths of a
 * decibel or in raw steps. Both dB directions choose their curve by the same test on the width of
 * the range, so a change to one has to be made in the other too. Fractions beyond either end are
 * clamped.
 */
#include "platform/alsa/volume_scale.h"

#include <algorithm>
#include <cmath>

namespace platform::alsa {
namespace {

constexpr double kMaximum = 65535.0;
constexpr long kLinearRangeDb = 2400;

// The loudness (0..1) of `db` below `maxDb`.
double Loudness(double db, long maxDb) { return std::pow(10.0, (db - maxDb) / 6000.0); }

// The loudness of the lowest step, taken as 0 on the scale.
double FloorLoudness(long minDb, long maxDb) {
  return minDb <= kMuteDb ? 0.0 : Loudness(static_cast<double>(minDb), maxDb);
}

LONG ToPosition(double fraction) {
  return static_cast<LONG>(std::lround(std::clamp(fraction, 0.0, 1.0) * kMaximum));
}

}  // namespace

LONG PositionFromDb(long db, long minDb, long maxDb) {
  if (maxDb <= minDb) return db >= maxDb ? static_cast<LONG>(kMaximum) : 0;
  if (db <= minDb) return 0;
  if (maxDb - minDb <= kLinearRangeDb) {
    return ToPosition(double(db - minDb) / double(maxDb - minDb));
  }
  // Subtracting the floor puts the lowest step at exactly 0. For -6000..0 the floor is 0.1; a db
  // of -3000 has loudness 0.316, so (0.316 - 0.1) / 0.9 = 0.240, position 15745.
  const double floor = FloorLoudness(minDb, maxDb);
  return ToPosition((Loudness(static_cast<double>(db), maxDb) - floor) / (1.0 - floor));
}

double DbFromPosition(LONG position, long minDb, long maxDb) {
  const double fraction = std::clamp(position / kMaximum, 0.0, 1.0);
  if (maxDb <= minDb) return static_cast<double>(maxDb);
  if (maxDb - minDb <= kLinearRangeDb) return minDb + fraction * double(maxDb - minDb);
  // With a mute minimum the floor is 0, and log10(0) below would be minus infinity.
  if (fraction <= 0.0) return static_cast<double>(minDb);
  const double floor = FloorLoudness(minDb, maxDb);
  const double loudness = floor + fraction * (1.0 - floor);
  return std::max(static_cast<double>(minDb), maxDb + 6000.0 * std::log10(loudness));
}

LONG PositionFromRaw(long raw, long minRaw, long maxRaw) {
  if (maxRaw <= minRaw) return 0;
  return ToPosition(double(raw - minRaw) / double(maxRaw - minRaw));
}

long RawFromPosition(LONG position, long minRaw, long maxRaw) {
  if (maxRaw <= minRaw) return minRaw;
  const double fraction = std::clamp(position / kMaximum, 0.0, 1.0);
  return minRaw + std::lround(fraction * double(maxRaw - minRaw));
}

}  // namespace platform::alsa
