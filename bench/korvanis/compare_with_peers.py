#!/usr/bin/env python3
"""Builds korvanis, runs it and likwid-bench side by side on one pinned CPU and prints a
Markdown table: test, size, korvanis, best peer, ratio, plus repeatability and time.

Each round runs the six korvanis tests at their defaults, then every likwid-bench kernel
the table needs, so both sides see the same spells of disturbance; figures are the means
over the rounds.

Usage: compare_with_likwid.py [--build DIR] [--cpu N] [--runs N]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MIB = 1048576
TESTS = {1: "INTmark (writing)", 2: "INTmark (reading)", 3: "INTmem",
         4: "FLOATmark (writing)", 5: "FLOATmark (reading)", 6: "FLOATmem"}
# Blocks that sit in L1, L2 and L3 of the machine the table was made on.
MARK_BLOCKS_KB = [16, 256, 4096, 16384]
MARK_PEERS = {"writing": ["store_avx"], "reading": ["load_avx"]}
# (likwid kernel, arrays it streams): sizes are matched per array, likwid's -w is the total.
TWO_ARRAY_PEERS = [("copy", 2), ("copy_avx", 2), ("copy_mem_avx", 2)]
THREE_ARRAY_PEERS = [("stream", 3), ("stream_avx", 3), ("stream_mem_avx", 3), ("triad_avx", 4), ("triad_mem_avx", 4)]
MEM_PEERS = {"Copy": TWO_ARRAY_PEERS, "Scale": TWO_ARRAY_PEERS, "Add": THREE_ARRAY_PEERS, "Triad": THREE_ARRAY_PEERS}
DEFAULT_MEGABYTES = 16
LINE = re.compile(r"^([^:]*):\s*([0-9.]+) Mb/s$")


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "korvanis", "-j8"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "app", "korvanis")


def run_korvanis(korvanis, cpu, test, extra=()):
    start = time.monotonic()
    result = subprocess.run(["taskset", "-c", str(cpu), korvanis, f"-b{test}", *extra], check=True,
                            capture_output=True, text=True)
    elapsed = time.monotonic() - start
    figures = {}
    for line in result.stdout.splitlines():
        match = LINE.match(line)
        if match:
            figures[match.group(1).strip()] = float(match.group(2))
    return figures, elapsed, result.stdout.splitlines()[0]


def run_likwid(cpu, kernel, total_bytes):
    result = subprocess.run(["taskset", "-c", str(cpu), "likwid-bench", "-t", kernel, "-w", f"S0:{total_bytes}B:1"],
                            check=True, capture_output=True, text=True)
    match = re.search(r"^MByte/s:\s*([0-9.]+)", result.stdout, re.M)
    if not match:
        sys.exit(f"likwid-bench {kernel} printed no MByte/s:\n{result.stdout}\n{result.stderr}")
    return float(match.group(1)) * 1e6 / MIB  # likwid's MByte is 10^6 bytes


def peer_runs_needed():
    """(likwid kernel, total bytes) for every row of the table."""
    needed = []
    for kb in MARK_BLOCKS_KB:
        for kernels in MARK_PEERS.values():
            needed += [(kernel, kb * 1024) for kernel in kernels]
    for peers in MEM_PEERS.values():
        needed += [(kernel, arrays * DEFAULT_MEGABYTES * MIB) for kernel, arrays in peers]
    return list(dict.fromkeys(needed))


def best_peer(peer_figures, peers, per_array_bytes):
    """The counterpart with the highest mean, its mean and its CV."""
    return max((statistics.mean(peer_figures[(kernel, arrays * per_array_bytes)]), kernel,
                cv_percent(peer_figures[(kernel, arrays * per_array_bytes)])) for kernel, arrays in peers)


def cv_percent(values):
    return 100.0 * statistics.stdev(values) / statistics.mean(values) if len(values) > 1 else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--cpu", type=int, default=2)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()

    korvanis = build(options.build)
    load_before = os.getloadavg()[0]
    runs = {test: [] for test in TESTS}
    peer_figures = {key: [] for key in peer_runs_needed()}
    times = []
    header = ""
    for _ in range(options.runs):
        total = 0.0
        for test in TESTS:
            figures, elapsed, header = run_korvanis(korvanis, options.cpu, test)
            runs[test].append(figures)
            total += elapsed
        times.append(total)
        for kernel, total_bytes in peer_figures:
            peer_figures[(kernel, total_bytes)].append(run_likwid(options.cpu, kernel, total_bytes))
    other_times = {g: sum(run_korvanis(korvanis, options.cpu, test, [f"-g{g}"])[1] for test in TESTS) for g in (2, 8)}
    load_after = os.getloadavg()[0]

    rows = []
    for test, name in TESTS.items():
        lines = runs[test][0].keys()
        for label in lines:
            values = [figures[label] for figures in runs[test]]
            mean = statistics.mean(values)
            if "mark" in name:
                kb = int(label.split()[1])
                if kb not in MARK_BLOCKS_KB:
                    continue
                peers = [(kernel, 1) for kernel in MARK_PEERS["writing" if "writing" in name else "reading"]]
                peer, kernel, peer_cv = best_peer(peer_figures, peers, kb * 1024)
                size, target = f"{kb} Kb", 0.90
            elif label == "AVERAGE":
                rows.append((name, label, f"{DEFAULT_MEGABYTES} Mb x 2-3", mean, cv_percent(values), None, "", None, None,
                             None))
                continue
            else:
                peer, kernel, peer_cv = best_peer(peer_figures, MEM_PEERS[label], DEFAULT_MEGABYTES * MIB)
                size, target = f"{DEFAULT_MEGABYTES} Mb x {MEM_PEERS[label][0][1]}", 0.95
            rows.append((name, label, size, mean, cv_percent(values), peer, kernel, peer_cv, mean / peer, target))

    print(f"korvanis: {header}; pinned to CPU {options.cpu}; {options.runs} interleaved rounds, both sides"
          f" the mean over the rounds; Mb = 1048576 bytes; load average {load_before:.1f} before,"
          f" {load_after:.1f} after\n")
    print("| test | line | size | korvanis Mb/s | CV % | best peer Mb/s | peer kernel | peer CV % | ratio | target |")
    print("|---|---|---|---:|---:|---:|---|---:|---:|---|")
    for name, label, size, mean, cv, peer, kernel, peer_cv, ratio, target in rows:
        peer_text = f"{peer:.0f}" if peer else ""
        peer_cv_text = f"{peer_cv:.2f}" if peer else ""
        ratio_text = f"{ratio:.2f}" if ratio else ""
        target_text = (f">= {target:.2f} {'met' if ratio >= target else 'MISSED'}" if target else "")
        print(f"| {name} | {label} | {size} | {mean:.0f} | {cv:.2f} | {peer_text} | {kernel} | {peer_cv_text} |"
              f" {ratio_text} | {target_text} |")

    all_cv = [cv_percent([figures[label] for figures in runs[test]]) for test in TESTS for label in runs[test][0]]
    print(f"\nRepeatability over {options.runs} runs: every line's CV <= {max(all_cv):.2f} % "
          f"(target 3 %: {'met' if max(all_cv) <= 3 else 'MISSED'}); "
          f"mean CV {statistics.mean(all_cv):.2f} %")
    print(f"Time of the six tests at the defaults (-g 4 -m 16): mean {statistics.mean(times):.1f} s, "
          f"max {max(times):.1f} s (target 30 s: {'met' if max(times) <= 30 else 'MISSED'}); "
          f"one run at -g 2: {other_times[2]:.1f} s, at -g 8: {other_times[8]:.1f} s "
          f"(-g 8 / -g 2 = {other_times[8] / other_times[2]:.2f}, 4.00 if proportional)")


if __name__ == "__main__":
    main()
