#!/usr/bin/env python3
"""The signal of the long loopback run and the checks of its results.

  long-loopback-signal.py sweep
      writes the microphone's sound to standard output for ever: a tone at
      half scale whose pitch rises from LOW to LOW + SPAN Hz in PERIOD
      seconds and starts again (signed 16-bit, mono, 44100 Hz).
  long-loopback-signal.py check <folder> <program exit status>
      checks valgrind's log, the memory and descriptor samples and the sound
      the speakers played, prints a summary and exits 0 when all is well.
"""
import bisect
import math
import os
import re
import struct
import sys

RATE_OUT = 44100
LOW = 300.0
SPAN = 1200.0
PERIOD = 60.0  # seconds of one sweep
SLOPE = SPAN / PERIOD  # Hz per second
BUFFER_SECONDS = 8192 / 22050.0


def sweep():
    phase = 0.0
    t = 0.0
    chunk = 4410
    out = sys.stdout.buffer
    while True:
        samples = []
        for _ in range(chunk):
            frequency = LOW + SLOPE * (t % PERIOD)
            phase += 2 * math.pi * frequency / RATE_OUT
            if phase > 2 * math.pi:
                phase -= 2 * math.pi
            samples.append(int(16384 * math.sin(phase)))
            t += 1.0 / RATE_OUT
        out.write(struct.pack("<%dh" % chunk, *samples))
        out.flush()


def sweep_time(frequency):
    """The moment within a sweep at which the tone has this pitch."""
    return (frequency - LOW) / SLOPE


def check_sound(path, rate=22050, size=2048):
    """Measures the pitch of every window of the heard sound that holds no
    silence and judges how it runs on from the window before."""
    with open(path, "rb") as f:
        sound = f.read()
    # Silence: runs of the middle value, as the monitor gives when nothing
    # plays (a tone crosses the middle in a sample or two).
    runs = [(m.start(), m.end()) for m in re.finditer(rb"[\x7f\x80\x81]{32,}", sound)]
    starts = [a for a, _ in runs]
    silent_before = [0]
    for a, b in runs:
        silent_before.append(silent_before[-1] + b - a)

    def silent_until(position):
        """Silent samples before `position`."""
        i = bisect.bisect_right(starts, position)
        if i == 0:
            return 0
        a, b = runs[i - 1]
        return silent_before[i - 1] + min(b, position) - a

    # The first five seconds of tone are not judged: the server's microphone
    # (a remapped monitor) settles once the first recording starts, and the
    # program, slowed down by valgrind, is still starting up.
    first = re.search(rb"[\x00-\x60\xa0-\xff]", sound)
    settled_from = (first.start() if first else len(sound)) + 5 * rate
    # Each window gives the sweep's time minus the time heard, plus the
    # silence heard so far: a constant while every buffer plays once, in
    # order, however the sound pauses.
    found = []  # (heard second, offset, silence before it)
    for start in range(settled_from, len(sound) - size, size):
        if silent_until(start + size) != silent_until(start):
            continue
        crossings = []
        for i in range(start + 1, start + size):
            a, b = sound[i - 1] - 128, sound[i] - 128
            if a < 0 <= b:
                crossings.append(i - 1 + (-a) / (b - a))
        if len(crossings) < 8:
            continue
        pitch = (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])
        if near_restart(pitch) or not steady(crossings, rate):
            continue
        middle = (crossings[0] + crossings[-1]) / 2
        silent = silent_until(int(middle)) / rate
        found.append((middle / rate, (sweep_time(pitch) - middle / rate + silent) % PERIOD, silent))

    def differ(a, b):
        return abs((a - b + PERIOD / 2) % PERIOD - PERIOD / 2) > 0.05

    # A window whose pitch was mismeasured (a click across it, say) stands
    # alone between two neighbours that agree; it is left out.
    kept = [w for i, w in enumerate(found)
            if not (0 < i < len(found) - 1 and not differ(found[i - 1][1], found[i + 1][1])
                    and differ(w[1], found[i - 1][1]))]
    problems = []
    pauses = 0
    for before, now in zip(kept, kept[1:]):
        if now[2] > before[2]:
            pauses += 1
        if differ(now[1], before[1]):
            change = (now[1] - before[1] + PERIOD / 2) % PERIOD - PERIOD / 2
            problems.append((now[0], change, now[2] - before[2]))
    measured = len(kept)
    return measured, pauses, problems


def steady(crossings, rate):
    """True when both halves of a window have one pitch: a window that holds
    the sweep's restart, or the end of one buffer and the start of another,
    has two, and their average would pass for a third."""
    half = len(crossings) // 2
    if half < 4:
        return False
    pitches = [(len(part) - 1) * rate / (part[-1] - part[0])
               for part in (crossings[:half + 1], crossings[half:])]
    return abs(pitches[0] - pitches[1]) < 10


def near_restart(pitch):
    return pitch < LOW + 3 * SLOPE or pitch > LOW + SPAN - 3 * SLOPE


def check(folder, status):
    ok = True
    log = open(os.path.join(folder, "valgrind.log")).read()
    errors = re.search(r"ERROR SUMMARY: (\d+) errors", log)
    definite = re.search(r"definitely lost: ([\d,]+) bytes", log)
    indirect = re.search(r"indirectly lost: ([\d,]+) bytes", log)
    number = lambda m: int(m.group(1).replace(",", "")) if m else 0
    print("program exit status: %s" % status)
    print("valgrind: %s errors, definitely lost %d bytes, indirectly lost %d bytes"
          % (errors.group(1) if errors else "?", number(definite), number(indirect)))
    if status != "0" or not errors or errors.group(1) != "0" or number(definite) or number(indirect):
        ok = False

    rows = [line.split() for line in open(os.path.join(folder, "samples.txt")).read().splitlines()[1:]]
    rows = [(int(a), int(b), int(c)) for a, b, c in rows if b != "0"]
    # After start-up (the first buffers, caches, valgrind's own reserves: the
    # first two minutes), memory and descriptors stay where they are: the
    # last third of the rest against its first third.
    settled = [r for r in rows if r[0] >= 120]
    if len(settled) >= 6:
        third = max(1, len(settled) // 3)
        early, late = settled[:third], settled[-third:]
        rss_early = max(r[1] for r in early)
        rss_late = max(r[1] for r in late)
        fds_early = max(r[2] for r in early)
        fds_late = max(r[2] for r in late)
        print("VmRSS after start-up: %d kB, at the end: %d kB (samples: %d)"
              % (rss_early, rss_late, len(rows)))
        # The sound server's shared memory comes and goes with its streams.
        print("open descriptors after start-up: at most %d, at the end: at most %d"
              % (fds_early, fds_late))
        if rss_late > rss_early + 2048 or fds_late > fds_early:
            ok = False
    else:
        print("too short to judge memory and descriptors: run at least 3 minutes")
        ok = False

    sounding, pauses, problems = check_sound(os.path.join(folder, "heard.u8"))
    print("heard: %.1f s of the tone measured, %d pauses in it" % (sounding * 2048 / 22050.0, pauses))
    # A buffer played twice or out of order sends the sweep back; a buffer
    # recorded and never played sends it on by one buffer (0.37 s). Sound
    # the program never got sends it on by its own length: sound lost while
    # no buffer was queued beyond what the silence before the next buffer
    # makes up for, or a gap in the server's microphone.
    repeated = [p for p in problems if p[1] < 0]
    lost = [p for p in problems if abs(p[1] - BUFFER_SECONDS) < 0.01]
    missed = [p for p in problems if p[1] > 0 and p not in lost]
    print("buffers repeated or out of order: %d; buffers lost: %d" % (len(repeated), len(lost)))
    print("sound never received: %d times, %.2f s in all"
          % (len(missed), sum(p[1] for p in missed)))
    for at, change, gap in (repeated + lost + missed)[:20]:
        print("  at %.2f s: the sweep moved %+.3f s (silence before: %.3f s)" % (at, change, gap))
    if repeated or lost or sounding == 0:
        ok = False
    print("RESULT: %s" % ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    if sys.argv[1:2] == ["sweep"]:
        try:
            sweep()
        except BrokenPipeError:
            pass
    elif sys.argv[1:2] == ["check"] and len(sys.argv) == 4:
        sys.exit(check(sys.argv[2], sys.argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
