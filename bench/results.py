#!/usr/bin/python3
"""Writes the benchmark table from the figures bench/run.sh gathered.

  results.py <figures folder> <RESULTS.md>
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

LATENCY_MEDIAN_GOAL_MS = 470
LATENCY_P95_GOAL_MS = 500
CPU_GOAL_PERCENT = 1.0
START_GOAL_MS = 150
MEMORY_GOAL_MB = 40
DISCOVERY_GOAL_S = 1.0


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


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


def verdict(value, goal):
    if value is None:
        return "not measured"
    if value < goal:
        return "met"
    return f"**missed** by {value - goal:.3g}"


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
    commit = command_output("git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse",
                            "--short", "HEAD")
    load = os.getloadavg()
    return (f"{model}, {os.cpu_count()} cores, {memory_gb:.0f} GiB; {platform.system()} "
            f"{platform.release()}; {pulse}; pavucontrol {pavucontrol}; commit {commit}; "
            f"load average {load[0]:.2f} / {load[1]:.2f} / {load[2]:.2f} at the end; "
            f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")


def latency_rows(folder):
    program = load(folder, "latency-program.json") or {}
    pipe = load(folder, "latency-pipe.json") or {}
    module = load(folder, "latency-module.json") or {}

    def figure(result, key):
        return result.get(key)

    def cell(result, key, unit=" ms"):
        value = figure(result, key)
        return "—" if value is None else f"{value}{unit}"

    rows = []
    median = figure(program, "latency_median_ms")
    p95 = figure(program, "latency_p95_ms")
    seconds = program.get("seconds", 0)
    rows.append(("Loopback latency, median", f"< {LATENCY_MEDIAN_GOAL_MS} ms",
                 cell(program, "latency_median_ms"),
                 f"parec \\| pacat {cell(pipe, 'latency_median_ms')}; "
                 f"module-loopback {cell(module, 'latency_median_ms')}",
                 verdict(median, LATENCY_MEDIAN_GOAL_MS)))
    rows.append(("Loopback latency, 95th percentile", f"< {LATENCY_P95_GOAL_MS} ms",
                 cell(program, "latency_p95_ms"),
                 f"parec \\| pacat {cell(pipe, 'latency_p95_ms')}; "
                 f"module-loopback {cell(module, 'latency_p95_ms')}",
                 verdict(p95, LATENCY_P95_GOAL_MS)))
    faults = sum(program.get(k, 0) for k in ("unmatched_out", "repeated", "out_of_order"))
    in_range = program.get("in_range", 0)
    missing = program.get("missing_in", 0)
    lost = missing / in_range if in_range else 0

    def order(result):
        if not result or "matched" not in result:
            return "—"
        bad = [f"{result[k]} {k.replace('_out', '').replace('_', ' ')}"
               for k in ("repeated", "out_of_order", "unmatched_out") if result.get(k)]
        return "once each, in order" if not bad else ", ".join(bad)

    rows.append((f"Buffers played once, in order, nothing lost between them "
                 f"({seconds:.0f} s of clicks)",
                 "every one, in order; no click lost",
                 f"{order(program)}; {program.get('matched', 0)} clicks matched, "
                 f"{program.get('late', 0)} a tick late; {missing} clicks ({lost:.1%}) never "
                 f"reached the speakers",
                 f"parec \\| pacat {order(pipe)}; module-loopback {order(module)}",
                 "met" if "matched" in program and faults == 0 and missing == 0
                 else "**missed**"))
    return rows


def cpu_rows(folder):
    program = load(folder, "cpu-program.json")
    peer = load(folder, "cpu-pavucontrol.json")
    rows = []

    def percent(result, key):
        if not result:
            return None
        return 100 * result[key] / result["ticks_per_second"] / result["seconds"]

    p, q = percent(program, "process_ticks"), percent(peer, "process_ticks")
    seconds = program["seconds"] if program else 0
    rows.append((f"CPU of the process, loopback with both meters ({seconds} s)",
                 f"< {CPU_GOAL_PERCENT}% of a core",
                 "—" if p is None else f"{p:.2f}%",
                 "—" if q is None else f"pavucontrol {q:.2f}%",
                 verdict(p, CPU_GOAL_PERCENT)))
    rows.append(("CPU of the process against pavucontrol", "< 1/3",
                 "—" if p is None or not q else f"{p / q:.2f}", "1",
                 "not measured" if p is None or not q else verdict(p / q, 1 / 3)))
    s, t = percent(program, "server_ticks"), percent(peer, "server_ticks")
    rows.append(("CPU of the sound server meanwhile", "(reported)",
                 "—" if s is None else f"{s:.2f}%",
                 "—" if t is None else f"with pavucontrol {t:.2f}%", ""))
    m = program["peak_kb"] / 1024 if program else None
    n = peer["peak_kb"] / 1024 if peer else None
    rows.append(("Peak resident memory", f"< {MEMORY_GOAL_MB} MB",
                 "—" if m is None else f"{m:.1f} MB",
                 "—" if n is None else f"pavucontrol {n:.1f} MB",
                 verdict(m, MEMORY_GOAL_MB)))
    return rows


def start_rows(folder):
    program = numbers(folder, "start-program.txt")
    peer = numbers(folder, "start-pavucontrol.txt")
    median = statistics.median(program) if program else None
    peer_median = statistics.median(peer) if peer else None
    return [(f"Start-up to the window with the report written (median of {len(program)})",
             f"< {START_GOAL_MS} ms",
             "—" if median is None else f"{median:.0f} ms (min {min(program):.0f}, max {max(program):.0f})",
             "—" if peer_median is None else f"pavucontrol {peer_median:.0f} ms",
             verdict(median, START_GOAL_MS))]


def discovery_rows(folder):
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
        rows.append((f"Discovery and report, {controls:,} controls", goal,
                     f"{seconds * 1000:.1f} ms ({seconds / controls * 1e6:.2f} µs a control)", "",
                     verdict(seconds, DISCOVERY_GOAL_S) if controls == 100000 else ""))
    if 1000 in runs and 100000 in runs:
        growth = (runs[100000] / 100000) / (runs[1000] / 1000)
        rows.append(("Time a control, 100,000 against 1,000", "flat (about 1)", f"{growth:.2f}",
                     "", "met" if growth < 1.5 else "**missed**"))
    return rows


def main():
    folder, out = sys.argv[1], sys.argv[2]
    rows = latency_rows(folder) + cpu_rows(folder) + start_rows(folder) + discovery_rows(folder)
    lines = ["# Benchmark results", "",
             "Written by `bench/run.sh` from one run; see the script for how each figure is "
             "measured.", "", f"Machine: {machine()}.", "",
             "| Figure | Goal | Velmora | Peers, same run | Goal met |", "|---|---|---|---|---|"]
    for row in rows:
        lines.append("| " + " | ".join(row) + " |")
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NOTES.md")
    if os.path.exists(notes):
        with open(notes) as f:
            lines += ["", f.read().strip()]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
