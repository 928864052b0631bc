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
    # The usual delay: the most common difference within 2 s, to 1 ms.
    differences = (played[:, None] - heard[None, :]).ravel()
    differences = differences[(differences > 0) & (differences < 2.0)]
    histogram, edges = np.histogram(differences, bins=2000, range=(0, 2.0))
    usual = edges[np.argmax(histogram)]
    latencies = []
    matched = []
    unmatched = 0
    for t in played:
        nearest = int(np.argmin(np.abs(heard - (t - usual))))
        if abs(heard[nearest] - (t - usual)) < 0.06:
            latencies.append(t - heard[nearest])
            matched.append(nearest)
        else:
            unmatched += 1
    matched = np.array(matched)
    steps = np.diff(matched)
    first, last = (matched.min(), matched.max()) if len(matched) else (0, -1)
    latencies = np.array(latencies) * 1000
    result.update({
        "latency_median_ms": round(float(np.median(latencies)), 1),
        "latency_p95_ms": round(float(np.percentile(latencies, 95)), 1),
        "latency_min_ms": round(float(latencies.min()), 1),
        "latency_max_ms": round(float(latencies.max()), 1),
        "matched": int(len(matched)),
        # Clicks on the speakers that came from no click, or from one
        # already played: a buffer played twice or out of place.
        "unmatched_out": int(unmatched),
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
