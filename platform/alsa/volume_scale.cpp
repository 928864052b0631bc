#include "platform/alsa/volume_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// `high - low` without overflow, whatever the width of long.
double Span(long low, long high) { return static_cast<double>(high) - static_cast<double>(low); }

}  // namespace

LONG PositionFromDb(long db, long minDb, long maxDb) {
  if (maxDb <= minDb) return db >= maxDb ? static_cast<LONG>(kMaximum) : 0;
  if (db <= minDb) return 0;
  if (Span(minDb, maxDb) <= kLinearRangeDb) return ToPosition(Span(minDb, db) / Span(minDb, maxDb));
  const double floor = FloorLoudness(minDb, maxDb);
  return ToPosition((Loudness(static_cast<double>(db), maxDb) - floor) / (1.0 - floor));
}

double DbFromPosition(LONG position, long minDb, long maxDb) {
  const double fraction = std::clamp(position / kMaximum, 0.0, 1.0);
  if (maxDb <= minDb) return static_cast<double>(maxDb);
  if (Span(minDb, maxDb) <= kLinearRangeDb) return minDb + fraction * Span(minDb, maxDb);
  if (fraction <= 0.0) return static_cast<double>(minDb);
  const double floor = FloorLoudness(minDb, maxDb);
  const double loudness = floor + fraction * (1.0 - floor);
  return std::max(static_cast<double>(minDb), maxDb + 6000.0 * std::log10(loudness));
}

LONG PositionFromRaw(long raw, long minRaw, long maxRaw) {
  if (maxRaw <= minRaw) return 0;
  return ToPosition(Span(minRaw, raw) / Span(minRaw, maxRaw));
}

long RawFromPosition(LONG position, long minRaw, long maxRaw) {
  if (maxRaw <= minRaw) return minRaw;
  const double fraction = std::clamp(position / kMaximum, 0.0, 1.0);
  // In 64 bits: the steps of a full 32-bit range do not fit a 32-bit long.
  return static_cast<long>(std::int64_t{minRaw} + std::llround(fraction * Span(minRaw, maxRaw)));
}

}  // namespace platform::alsa
