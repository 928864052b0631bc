#!/usr/bin/python3
"""Writes the benchmark table from the figures bench/run.sh gathered: one
column per sound system, each cell with the program's figure, whether it
meets its goal, and the figures of the tools people use there, from the
same run.

  results.py <figures folder> <RESULTS.md>
"""
import datetime
import glob
import json
import os
import platform
import statistics
import subprocess
import sys

# The delay goals of the first performance round (470 ms, 500 ms at the 95th
# percentile) and the 40 ms the lead has held since for a stop of the whole
# program (platform/wave_timeline.h): a loaded desktop's stops then cost no
# sound, and each sound is heard that much later.
STOP_ABSORBED_MS = 40
LATENCY_MEDIAN_GOAL_MS = 470 + STOP_ABSORBED_MS
LATENCY_P95_GOAL_MS = 500 + STOP_ABSORBED_MS
# The program's CPU against the floor (floor_peer.cpp), which does only what
# the utility must, and against pavucontrol. An absolute goal (1 % of a
# core) was retired: a shared virtual machine's CPU figures swing too far
# from one minute to the next to judge one, while both peers run in the
# same run under the same load.
CPU_AGAINST_FLOOR_GOAL = 1.5
CPU_AGAINST_PAVUCONTROL_GOAL = 0.25
START_GOAL_MS = 150
MEMORY_GOAL_MB = 40
DISCOVERY_GOAL_S = 1.0

SYSTEMS = ("pulseaudio", "pipewire", "alsa")
SYSTEM_TITLES = {
    "pulseaudio": "PulseAudio daemon",
    "pipewire": "PipeWire (pipewire-pulse)",
    "alsa": "Bare ALSA (pulse plugins)",
}
# The loopbacks next to the program on each system, in the order shown.
LATENCY_PEERS = {
    "pulseaudio": (("pipe", "parec \\| pacat"), ("module", "module-loopback")),
    "pipewire": (("pw-loopback", "pw-loopback"), ("module", "module-loopback"),
                 ("pipe", "parec \\| pacat")),
    "alsa": (("arecord", "arecord \\| aplay"),),
}
SERVER_TEXT = {
    "pulseaudio": "pulseaudio",
    "pipewire": "pipewire + pipewire-pulse + wireplumber",
    "alsa": "the pulseaudio behind the plugins",
}
NO_PEER = "no peer: bare ALSA has no volume control with meters (pavucontrol needs a server)"


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def cpu_rounds(folder, system, name):
    """The CPU runs of one tool on one system, a run a round."""
    runs = []
    for path in sorted(glob.glob(os.path.join(folder, f"cpu-{system}-{name}-*.json"))):
        with open(path) as f:
            runs.append(json.load(f))
    return runs


def median_round(runs):
    """The round whose process CPU is the median (the lower of the middle two
    for an even count), or None."""
    if not runs:
        return None
    return sorted(runs, key=lambda run: run["process_ticks"])[(len(runs) - 1) // 2]


def numbers(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [float(line) for line in f if line.strip()]


def command_output(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return "?"


def linked_version(program):
    """The library version `<program> --version` says it runs with."""
    for line in command_output(program, "--version").splitlines():
        if line.startswith("Linked with"):
            return line.split()[-1]
    return "?"


def verdict(value, goal):
    if value is None:
        return "not measured"
    if value < goal:
        return "met"
    return f"**missed** by {value - goal:.3g}"


def met(text):
    return text == "met"


def machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory_gb = int(f.readline().split()[1]) / 1024 / 1024
    pulse = command_output("pulseaudio", "--version")
    pavucontrol = command_output("dpkg-query", "-W", "-f=${Version}", "pavucontrol")
    alsa = command_output("dpkg-query", "-W", "-f=${Version}", "libasound2")
    commit = command_output("git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse",
                            "--short", "HEAD")
    load = os.getloadavg()
    return (f"{model}, {os.cpu_count()} cores, {memory_gb:.0f} GiB; {platform.system()} "
            f"{platform.release()}; {pulse}; PipeWire {linked_version('pipewire')}; "
            f"WirePlumber {linked_version('wireplumber')}; alsa-lib {alsa}; "
            f"pavucontrol {pavucontrol}; commit {commit}; "
            f"load average {load[0]:.2f} / {load[1]:.2f} / {load[2]:.2f} at the end; "
            f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")


class Row:
    """A figure: its name, its goal, and per system a cell and whether the
    program met the goal there (None where the row has no goal)."""

    def __init__(self, figure, goal):
        self.figure, self.goal = figure, goal
        self.cells, self.verdicts = {}, {}

    def set(self, system, cell, verdict_text=None):
        self.cells[system] = cell
        self.verdicts[system] = verdict_text


def with_verdict(figure, verdict_text):
    return f"{figure} — {verdict_text}" if verdict_text else figure


def latency_rows(folder):
    median_row = Row("Loopback latency, median", f"< {LATENCY_MEDIAN_GOAL_MS} ms")
    p95_row = Row("Loopback latency, 95th percentile", f"< {LATENCY_P95_GOAL_MS} ms")
    order_row = Row("Buffers played once, in order, nothing lost between them",
                    "every one, in order; no click lost")

    def cell(result, key):
        value = result.get(key)
        return "—" if value is None else f"{value} ms"

    def order(result):
        if not result or "matched" not in result:
            return "—" if not result else result.get("error", "—")
        bad = [f"{result[k]} {k.replace('_out', '').replace('_', ' ')}"
               for k in ("repeated", "out_of_order", "unmatched_out") if result.get(k)]
        lost = f"; {result['missing_in']} lost" if result.get("missing_in") else ""
        return ("once each, in order" if not bad else ", ".join(bad)) + lost

    for system in SYSTEMS:
        program = load(folder, f"latency-{system}-program.json") or {}
        peers = [(title, load(folder, f"latency-{system}-{name}.json") or {})
                 for name, title in LATENCY_PEERS[system]]
        for row, key, goal in ((median_row, "latency_median_ms", LATENCY_MEDIAN_GOAL_MS),
                               (p95_row, "latency_p95_ms", LATENCY_P95_GOAL_MS)):
            v = verdict(program.get(key), goal)
            row.set(system, with_verdict(cell(program, key), v) + "<br>" +
                    "; ".join(f"{title} {cell(result, key)}" for title, result in peers), v)
        faults = sum(program.get(k, 0) for k in ("unmatched_out", "repeated", "out_of_order"))
        in_range = program.get("in_range", 0)
        missing = program.get("missing_in", 0)
        lost = missing / in_range if in_range else 0
        v = "met" if "matched" in program and faults == 0 and missing == 0 else "**missed**"
        order_row.set(system,
                      f"{order(program)} — {v}; {program.get('matched', 0)} clicks matched "
                      f"over {program.get('seconds', 0):.0f} s, {program.get('late', 0)} a "
                      f"tick late, {missing} ({lost:.1%}) never reached the speakers<br>" +
                      "; ".join(f"{title} {order(result)}" for title, result in peers), v)
    return [median_row, p95_row, order_row]


def cpu_rows(folder):
    seconds = None
    process_row = Row("CPU of the process, loopback with both meters", "(reported)")
    floor_row = Row("CPU of the process against the floor (a 20 Hz tick, two bars, the "
                    "microphone played back through the same library)",
                    f"≤ {CPU_AGAINST_FLOOR_GOAL:g}")
    ratio_row = Row("CPU of the process against pavucontrol with its meters",
                    f"≤ {CPU_AGAINST_PAVUCONTROL_GOAL:g}")
    server_row = Row("CPU of the sound server meanwhile", "(reported)")
    memory_row = Row("Peak resident memory", f"< {MEMORY_GOAL_MB} MB")

    def percent(result, key):
        if not result:
            return None
        return 100 * result[key] / result["ticks_per_second"] / result["seconds"]

    def shown(value, unit="%"):
        return "—" if value is None else f"{value:.2f}{unit}"

    def spread(runs):
        """The median round's figure, and the others' range when there are
        more rounds than one."""
        value = shown(percent(median_round(runs), "process_ticks"))
        if len(runs) < 2:
            return value
        each = [percent(run, "process_ticks") for run in runs]
        return f"{value} (median of {len(runs)} rounds, {min(each):.2f}–{max(each):.2f}%)"

    def set_ratio(row, system, p, q, goal):
        if p is None or not q:
            row.set(system, "—", "not measured")
            return
        ratio = p / q
        v = "met" if ratio <= goal else f"**missed** by {ratio - goal:.2g}"
        row.set(system, with_verdict(f"{ratio:.2f}", v), v)

    for system in SYSTEMS:
        program_runs = cpu_rounds(folder, system, "program")
        floor_runs = cpu_rounds(folder, system, "floor")
        peer_runs = cpu_rounds(folder, system, "pavucontrol")
        program, floor = median_round(program_runs), median_round(floor_runs)
        peer = median_round(peer_runs)
        seconds = seconds or (program or {}).get("seconds")
        p, f = percent(program, "process_ticks"), percent(floor, "process_ticks")
        q = percent(peer, "process_ticks")
        process_row.set(system, spread(program_runs) + f"<br>the floor {spread(floor_runs)}<br>" +
                        (NO_PEER if system == "alsa" else f"pavucontrol {spread(peer_runs)}"))
        set_ratio(floor_row, system, p, f, CPU_AGAINST_FLOOR_GOAL)
        if system == "alsa":
            ratio_row.set(system, NO_PEER)
        else:
            set_ratio(ratio_row, system, p, q, CPU_AGAINST_PAVUCONTROL_GOAL)
        s, t = percent(program, "server_ticks"), percent(peer, "server_ticks")
        u = percent(floor, "server_ticks")
        server_row.set(system, f"{shown(s)} ({SERVER_TEXT[system]})<br>with the floor {shown(u)}" +
                       ("" if system == "alsa" else f"<br>with pavucontrol {shown(t)}"))
        # Memory: the highest peak of any round.
        m = max(run["peak_kb"] for run in program_runs) / 1024 if program_runs else None
        n = max(run["peak_kb"] for run in peer_runs) / 1024 if peer_runs else None
        v = verdict(m, MEMORY_GOAL_MB)
        memory_row.set(system, with_verdict(shown(m, " MB"), v) + "<br>" +
                       ("no peer" if system == "alsa" else f"pavucontrol {shown(n, ' MB')}"), v)
    if seconds:
        process_row.figure += f" ({seconds} s)"
    return [process_row, floor_row, ratio_row, server_row, memory_row]


def start_rows(folder):
    row = Row("Start-up to the window with the report written (median)", f"< {START_GOAL_MS} ms")
    for system in SYSTEMS:
        program = numbers(folder, f"start-{system}-program.txt")
        peer = numbers(folder, f"start-{system}-pavucontrol.txt")
        if not program:
            row.set(system, "—", "not measured")
            continue
        median = statistics.median(program)
        v = verdict(median, START_GOAL_MS)
        row.set(system, with_verdict(f"{median:.0f} ms of {len(program)} (min {min(program):.0f}, "
                                     f"max {max(program):.0f})", v) + "<br>" +
                ("no peer" if system == "alsa" else
                 f"pavucontrol {statistics.median(peer):.0f} ms" if peer else "pavucontrol —"), v)
    return [row]


def discovery_rows(folder):
    """Discovery runs once, on virtual cards: the same figure in every
    column."""
    data = load(folder, "discovery.json")
    if not data:
        return []
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}
    runs = {}
    for bench in data["benchmarks"]:
        controls = int(bench["name"].split("/")[1])
        runs[controls] = bench["real_time"] * scale[bench["time_unit"]]
    rows = []
    for controls in sorted(runs):
        seconds = runs[controls]
        goal = f"< {DISCOVERY_GOAL_S:g} s" if controls == 100000 else "flat per control"
        v = verdict(seconds, DISCOVERY_GOAL_S) if controls == 100000 else None
        row = Row(f"Discovery and report, {controls:,} controls (virtual card, once for all)",
                  goal)
        for system in SYSTEMS:
            row.set(system, with_verdict(
                f"{seconds * 1000:.1f} ms ({seconds / controls * 1e6:.2f} µs a control)", v), v)
        rows.append(row)
    if 1000 in runs and 100000 in runs:
        growth = (runs[100000] / 100000) / (runs[1000] / 1000)
        v = "met" if growth < 1.5 else "**missed**"
        row = Row("Time a control, 100,000 against 1,000 (once for all)", "flat (about 1)")
        for system in SYSTEMS:
            row.set(system, with_verdict(f"{growth:.2f}", v), v)
        rows.append(row)
    return rows


def summary_row(rows):
    row = Row("**Every goal met**", "")
    for system in SYSTEMS:
        missed = [r.figure for r in rows
                  if r.verdicts.get(system) is not None and not met(r.verdicts[system])]
        row.set(system, "**yes**" if not missed else "**no**: " + "; ".join(missed))
    return row


def main():
    folder, out = sys.argv[1], sys.argv[2]
    rows = latency_rows(folder) + cpu_rows(folder) + start_rows(folder) + discovery_rows(folder)
    rows.append(summary_row(rows))
    lines = ["# Benchmark results", "",
             "Written by `bench/run.sh` from one run; see the script for how each figure is "
             "measured. Each cell: the program's figure and whether it meets the goal, then the "
             "tools people use on that sound system, same feed, same run.", "",
             f"Machine: {machine()}.", "",
             "| Figure | Goal | " + " | ".join(SYSTEM_TITLES[s] for s in SYSTEMS) + " |",
             "|---|---|" + "---|" * len(SYSTEMS)]
    for row in rows:
        lines.append(f"| {row.figure} | {row.goal} | " +
                     " | ".join(row.cells.get(s, "—") for s in SYSTEMS) + " |")
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NOTES.md")
    if os.path.exists(notes):
        with open(notes) as f:
            lines += ["", f.read().strip()]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
