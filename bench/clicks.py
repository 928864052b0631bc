#!/usr/bin/python3
"""The click train of the loopback latency benchmark, and its analysis.

  clicks.py make <seconds> <out.raw>
      writes a stereo s16le 44100 Hz click train: short clicks in the left
      channel at pseudo-random intervals of 150 to 250 ms, silence in the
      right channel.
  clicks.py analyse <recording.raw>
      reads a stereo s16le 44100 Hz recording whose left channel is what the
      microphone heard and whose right channel is what reached the speakers,
      matches every click on the right to the click on the left it came
      from, and prints the figures as JSON.

The intervals differ from click to click, so a buffer that was lost or
played twice shows as clicks that match nothing or match twice.
"""
import json
import random
import sys

import numpy as np

RATE = 44100
CLICK_SECONDS = 0.002
SEED = 20261216


def make(seconds, path):
    random.seed(SEED)
    frames = int(seconds * RATE)
    left = np.zeros(frames, dtype=np.int16)
    t = 0.5
    click = int(CLICK_SECONDS * RATE)
    while t + 0.3 < seconds:
        start = int(t * RATE)
        left[start:start + click] = 24000
        t += random.uniform(0.150, 0.250)
    stereo = np.zeros((frames, 2), dtype=np.int16)
    stereo[:, 0] = left
    stereo.tofile(path)


def onsets(channel):
    """Times (s) where the channel rises above a third of its peak after at
    least 100 ms below it."""
    level = np.abs(channel.astype(np.int32) - int(np.median(channel)))
    peak = level.max() if len(level) else 0
    if peak < 1000:
        return np.array([])
    above = np.flatnonzero(level > peak / 3)
    times = []
    last = -1e9
    for index in above:
        if index - last > 0.1 * RATE:
            times.append(index / RATE)
        last = index
    return np.array(times)


# Clicks are at least 150 ms apart, so a click played within this distance
# of where the last delay puts it can only be that one.
MATCH_WINDOW = 0.075
# Intervals between clicks that agree this closely are the same intervals.
INTERVAL_TOLERANCE = 0.004


def acquire(heard, played, i, following=3):
    """The heard click that played click i came from, found by the pattern
    of the intervals that follow it; None when there is no such click."""
    if i + following >= len(played) or len(heard) <= following:
        return None
    want = np.diff(played[i:i + following + 1])
    windows = np.lib.stride_tricks.sliding_window_view(np.diff(heard), following)
    fits = np.all(np.abs(windows - want) < INTERVAL_TOLERANCE, axis=1)
    for j in np.flatnonzero(fits):
        if 0 < played[i] - heard[j] < 3.0:
            return int(j)
    return None


def analyse(path):
    data = np.fromfile(path, dtype=np.int16)
    data = data[: len(data) // 2 * 2].reshape(-1, 2)
    heard = onsets(data[:, 0])
    played = onsets(data[:, 1])
    result = {"seconds": len(data) / RATE, "clicks_in": int(len(heard)),
              "clicks_out": int(len(played))}
    if len(heard) == 0 or len(played) == 0:
        result["error"] = "no clicks " + ("heard" if len(heard) == 0 else "played")
        return result
    # Each played click is matched to the heard click it came from: near
    # where the delay so far puts it, else by the pattern of the intervals
    # that follow (after a jump of the delay, or at the start).
    delay = None
    matched = []
    latencies = []
    unmatched = 0
    for i, t in enumerate(played):
        j = None
        if delay is not None:
            nearest = int(np.argmin(np.abs(heard - (t - delay))))
            if abs(heard[nearest] - (t - delay)) < MATCH_WINDOW:
                j = nearest
        if j is None:
            j = acquire(heard, played, i)
        if j is None:
            unmatched += 1
            continue
        delay = t - heard[j]
        matched.append(j)
        latencies.append(delay)
    if not matched:
        result["error"] = "no played click matches a heard one"
        return result
    matched = np.array(matched)
    steps = np.diff(matched)
    latencies = np.array(latencies) * 1000
    median = float(np.median(latencies))
    first, last = matched.min(), matched.max()
    result.update({
        "latency_median_ms": round(median, 1),
        "latency_p95_ms": round(float(np.percentile(latencies, 95)), 1),
        "latency_min_ms": round(float(latencies.min()), 1),
        "latency_max_ms": round(float(latencies.max()), 1),
        # Played a tick (or more) later than usual.
        "late": int(np.sum(latencies > median + 25)),
        "matched": int(len(matched)),
        # Clicks on the speakers that came from no click heard: noise, or
        # sound that was never recorded.
        "unmatched_out": int(unmatched),
        # A heard click played twice, or before one heard earlier: a buffer
        # played twice or out of place.
        "repeated": int(np.sum(steps == 0)),
        "out_of_order": int(np.sum(steps < 0)),
        # Clicks heard between the first and last played that never
        # reached the speakers.
        "missing_in": int((last - first + 1) - len(set(matched.tolist()))),
        "in_range": int(last - first + 1),
    })
    return result


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(float(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "analyse":
        print(json.dumps(analyse(sys.argv[2])))
    else:
        sys.exit(__doc__)
