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


# The longest delay a click is looked for at.
MAX_DELAY = 3.0
# What each departure from "every click once, in order, at the same delay"
# costs in the alignment below, in seconds of change of the delay: a heard
# click that never reached the speakers, a played click that came from no
# heard one, and a heard click played again or after a later one.
SKIPPED_COST = 0.05
UNMATCHED_COST = 0.1
DISORDER_COST = 0.1


def align(heard, played):
    """The heard click each played click came from (-1: none), as the path
    through the candidates (the heard clicks up to MAX_DELAY before it)
    along which the delay changes least, departures from the order priced
    as above. The delay changes where the sound paused or jumped; matching a
    played click to the wrong heard click changes it by the random interval
    between clicks, back and forth, so the right path is by far the
    cheapest, even across pauses longer than the spacing of the clicks.
    """
    candidates = [np.flatnonzero((t - heard > 0) & (t - heard < MAX_DELAY)) for t in played]
    # Per played click with candidates: their delays, the path's cost to each
    # and where it came from (played index, candidate position).
    layers = {}
    previous = []  # the last two played clicks with candidates
    for i, t in enumerate(played):
        js = candidates[i]
        if len(js) == 0:
            continue
        delays = t - heard[js]
        cost = np.full(len(js), UNMATCHED_COST * i)
        back = [None] * len(js)
        if previous:
            best = np.full(len(js), np.inf)
            for k in previous:
                pjs, pdelays, pcost, _ = layers[k]
                step = np.abs(delays[:, None] - pdelays[None, :])
                gap = js[:, None] - pjs[None, :]
                step += SKIPPED_COST * np.maximum(gap - 1, 0) + DISORDER_COST * (gap <= 0)
                total = step + pcost[None, :] + UNMATCHED_COST * (i - k - 1)
                where = np.argmin(total, axis=1)
                fit = total[np.arange(len(js)), where]
                for n in np.flatnonzero(fit < best):
                    best[n] = fit[n]
                    back[n] = (k, int(where[n]))
            # Or the path starts here, the played clicks before it unmatched.
            fresh = UNMATCHED_COST * i < best
            best[fresh] = UNMATCHED_COST * i
            for n in np.flatnonzero(fresh):
                back[n] = None
            cost = best
        layers[i] = (js, delays, cost, back)
        previous = (previous + [i])[-2:]
    match = np.full(len(played), -1)
    if not layers:
        return match
    ends = [(layers[k][2].min() + UNMATCHED_COST * (len(played) - k - 1), k) for k in previous]
    k = min(ends)[1]
    n = int(np.argmin(layers[k][2]))
    while True:
        js, _, _, back = layers[k]
        match[k] = js[n]
        if back[n] is None:
            break
        k, n = back[n]
    return match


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
    match = align(heard, played)
    matched = match[match >= 0]
    latencies = (played - heard[np.maximum(match, 0)])[match >= 0]
    unmatched = int(np.sum(match < 0))
    if len(matched) == 0:
        result["error"] = "no played click matches a heard one"
        return result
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
