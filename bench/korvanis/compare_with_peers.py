#!/usr/bin/env python3
"""Builds korvanis on its own, runs it beside likwid-bench, STREAM and multichase, and prints
Markdown tables: best against best, on one core, on all cores, load latency, and scaling.

likwid-bench is Debian's; STREAM (stream.c) and multichase are public sources, fetched by the
caller and built here in a temporary folder with the flags their authors give; nothing of
theirs is kept. korvanis is run with --json, which gives its best, median and worst repeats and
how long its results check took.

Each of --runs rounds runs every korvanis configuration once and then, for each one, its peers
as many times as korvanis has rounds (4), keeping the peer's best; so both sides are a best
over comparable attempts, taken in the same spells of disturbance. Tables show the means over
the rounds of those bests.

Usage: compare_with_peers.py --stream DIR --multichase DIR [--build DIR] [--cpu N] [--runs N]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MIB = 1048576
KORVANIS_ROUNDS = 4
TESTS = {1: "INTmark (writing)", 2: "INTmark (reading)", 3: "INTmem",
         4: "FLOATmark (writing)", 5: "FLOATmark (reading)", 6: "FLOATmem"}
# Blocks that sit in L1, L2 and L3 of the machine the table was made on.
MARK_BLOCKS_KB = [16, 256, 4096, 16384]
MARK_PEERS = {"writing": ["store_avx"], "reading": ["load_avx"]}
# (likwid kernel, arrays it streams): each array is the size of korvanis's; likwid's -w is the total.
# Only the kernels that were ever the best in earlier runs: each likwid run takes seconds.
TWO_ARRAY_PEERS = [("copy_avx", 2), ("copy_mem_avx", 2)]
THREE_ARRAY_PEERS = [("stream_avx", 3), ("stream_mem_avx", 3), ("triad_mem_avx", 4)]
MEM_PEERS = {"Copy": TWO_ARRAY_PEERS, "Scale": TWO_ARRAY_PEERS, "Add": THREE_ARRAY_PEERS, "Triad": THREE_ARRAY_PEERS}
DEFAULT_MEGABYTES = 16
# Arrays in memory, one core: the named likwid kernels on the same sizes.
BIG_MEGABYTES = 1024
BIG_PEERS = {(6, "Copy"): [("copy_mem_avx", 2)], (6, "Triad"): [("triad_mem_avx", 4), ("stream_mem_avx", 3)],
             (5, f"Block {BIG_MEGABYTES * 1024} Kb"): [("load_avx", 1)],
             (4, f"Block {BIG_MEGABYTES * 1024} Kb"): [("store_mem_avx", 1)]}
# All cores: 64 Mb per array per worker.
ALL_MEGABYTES = 64
ALL_PEERS = {"Copy": [("copy_mem_avx", 2)], "Scale": [("copy_mem_avx", 2)],
             "Add": [("stream_mem_avx", 3)], "Triad": [("triad_mem_avx", 4), ("stream_mem_avx", 3)]}
LATENCY_BLOCKS_KB = {"L1": 16, "L2": 256, "L3": 4096, "L3, most of it": 16384, "memory": 262144}
SCALING_THREADS = [1, 2, 4, 8]


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def build_korvanis(build_dir):
    subprocess.run(["cmake", "-S", os.path.join(ROOT, "korvanis"), "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j8"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "korvanis")


def unpack(source, into):
    """A copy of a fetched repository's files: from a bare git directory or a plain one."""
    os.makedirs(into)
    if os.path.exists(os.path.join(source, "HEAD")) and os.path.isdir(os.path.join(source, "objects")):
        archive = subprocess.run(["git", "-C", source, "archive", "HEAD"], check=True, capture_output=True).stdout
        subprocess.run(["tar", "x", "-C", into], input=archive, check=True)
        commit = run(["git", "-C", source, "rev-parse", "HEAD"]).strip()
    else:
        shutil.copytree(source, into, dirs_exist_ok=True)
        commit = "a working copy"
    return commit


def build_stream(source, folder, elements, threads):
    commit = unpack(source, os.path.join(folder, "stream"))
    binary = os.path.join(folder, "stream", "stream_omp")
    # As its README asks: OpenMP, optimised, arrays far larger than the caches, one run per
    # korvanis repeat so that both keep a best of 64.
    subprocess.run(["gcc", "-O3", "-march=native", "-fopenmp", "-mcmodel=medium", f"-DSTREAM_ARRAY_SIZE={elements}",
                    "-DNTIMES=64", "-o", binary, os.path.join(folder, "stream", "stream.c")], check=True)
    return binary, commit


def build_multichase(source, folder):
    commit = unpack(source, os.path.join(folder, "multichase"))
    subprocess.run(["make", "-C", os.path.join(folder, "multichase"), "multichase"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "multichase", "multichase"), commit


def korvanis_run(korvanis, test, extra, cpu=None):
    command = ([] if cpu is None else ["taskset", "-c", str(cpu)]) + [korvanis, f"-b{test}", "--json", *extra]
    start = time.monotonic()
    document = json.loads(run(command))
    document["elapsed"] = time.monotonic() - start
    return document


def likwid(kernel, total_bytes, threads, cpu=None):
    # likwid reads a size in bytes only below 2^31; above, in kB of 1000 bytes (a few hundred
    # bytes off at most).
    size = f"{total_bytes}B" if total_bytes < 2**31 else f"{round(total_bytes / 1000)}kB"
    command = ([] if cpu is None else ["taskset", "-c", str(cpu)]) + \
              ["likwid-bench", "-t", kernel, "-w", f"S0:{size}:{threads}"]
    output = run(command)
    match = re.search(r"^MByte/s:\s*([0-9.]+)", output, re.M)
    if not match:
        sys.exit(f"likwid-bench {kernel} printed no MByte/s:\n{output}")
    return float(match.group(1)) * 1e6 / MIB  # likwid's MByte is 10^6 bytes


def best_of_rounds(measure):
    return max(measure() for _ in range(KORVANIS_ROUNDS))


def stream_best(binary, threads):
    environment = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_PROC_BIND="spread", OMP_PLACES="cores")
    output = run([binary], env=environment)
    rates = {}
    for name in ("Copy", "Scale", "Add", "Triad"):
        match = re.search(rf"^{name}:\s+([0-9.]+)", output, re.M)
        rates[name] = float(match.group(1)) * 1e6 / MIB
    return rates


def multichase(binary, cpu, size_kb):
    # -H: huge pages, as korvanis advises; -T the whole block: one random order over all of it.
    size = f"{size_kb}k"
    output = run(["taskset", "-c", str(cpu), binary, "-H", "-s", "64", "-m", size, "-T", size, "-n", "4"])
    return float(output.split()[-1])


def line_of(document, label):
    return next(line for line in document["lines"] if line["label"] == label)


def cv_percent(values):
    return 100.0 * statistics.stdev(values) / statistics.mean(values) if len(values) > 1 else 0.0


def ratio_cell(ratio, target, lower_is_better=False):
    if target is None:
        return f"{ratio:.2f}", ""
    if lower_is_better:
        met = abs(ratio - 1) <= target
        return f"{ratio:.2f}", f"within {target:.0%}: {'met' if met else 'MISSED'}"
    return f"{ratio:.2f}", f">= {target:.2f} {'met' if ratio >= target else 'MISSED'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stream", required=True, help="a fetched copy of a public repository holding stream.c")
    parser.add_argument("--multichase", required=True, help="a fetched copy of google/multichase")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench-korvanis"))
    parser.add_argument("--cpu", type=int, default=2)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()

    korvanis = build_korvanis(options.build)
    cpus = len(os.sched_getaffinity(0))
    folder = tempfile.mkdtemp(prefix="korvanis-peers-")
    try:
        stream, stream_commit = build_stream(options.stream, folder, ALL_MEGABYTES * MIB // 8 * cpus, cpus)
        chaser, chase_commit = build_multichase(options.multichase, folder)
        load_before = os.getloadavg()[0]
        results = collect(options, korvanis, stream, chaser, cpus)
        load_after = os.getloadavg()[0]
    finally:
        shutil.rmtree(folder)
    report(options, results, cpus, stream_commit, chase_commit, load_before, load_after)


def collect(options, korvanis, stream, chaser, cpus):
    """Every figure of every round, keyed by table row."""
    figures = {}

    def add(key, value):
        figures.setdefault(key, []).append(value)

    for _ in range(options.runs):
        # One core, defaults.
        for test in TESTS:
            document = korvanis_run(korvanis, test, [], options.cpu)
            add(("time", test), document["elapsed"])
            add(("check", test), 100 * document["seconds"]["check"] / document["seconds"]["run"])
            add(("header", test), document["kernels"])
            for line in document["lines"]:
                add(("one", test, line["label"]), line["best"])
            if "average" in document:
                add(("one", test, "AVERAGE"), document["average"])
        for kb in MARK_BLOCKS_KB:
            for kernel in MARK_PEERS["writing"] + MARK_PEERS["reading"]:
                add(("likwid", kernel, kb * 1024, 1), best_of_rounds(lambda: likwid(kernel, kb * 1024, 1, options.cpu)))
        for kernel, arrays in dict.fromkeys(TWO_ARRAY_PEERS + THREE_ARRAY_PEERS):
            total = arrays * DEFAULT_MEGABYTES * MIB
            add(("likwid", kernel, total, 1), best_of_rounds(lambda: likwid(kernel, total, 1, options.cpu)))
        # One core, arrays in memory.
        for test in (4, 5, 6):
            document = korvanis_run(korvanis, test, [f"-m{BIG_MEGABYTES}"], options.cpu)
            for (peer_test, label) in BIG_PEERS:
                if peer_test == test:
                    add(("big", test, label), line_of(document, label)["best"])
        for peers in BIG_PEERS.values():
            for kernel, arrays in peers:
                total = arrays * BIG_MEGABYTES * MIB
                add(("likwid", kernel, total, 1), best_of_rounds(lambda: likwid(kernel, total, 1, options.cpu)))
        # All cores.
        document = korvanis_run(korvanis, 6, ["-t0", f"-m{ALL_MEGABYTES}"])
        add(("all-check",), 100 * document["seconds"]["check"] / document["seconds"]["run"])
        for line in document["lines"]:
            add(("all", line["label"]), line["best"])
            add(("all-median", line["label"]), line["median"])
        for kernel, arrays in dict.fromkeys(peer for peers in ALL_PEERS.values() for peer in peers):
            total = arrays * ALL_MEGABYTES * MIB * cpus
            add(("likwid", kernel, total, cpus), best_of_rounds(lambda: likwid(kernel, total, cpus)))
        stream_runs = [stream_best(stream, cpus) for _ in range(KORVANIS_ROUNDS)]
        for name in stream_runs[0]:
            add(("stream", name), max(rates[name] for rates in stream_runs))
        # Latency, one core.
        largest_kb = max(LATENCY_BLOCKS_KB.values())
        document = korvanis_run(korvanis, 7, [f"-m{largest_kb // 1024}", "-g1"], options.cpu)
        for kb in LATENCY_BLOCKS_KB.values():
            add(("latency", kb), line_of(document, f"Block {kb} Kb")["best"])
            add(("multichase", kb), min(multichase(chaser, options.cpu, kb) for _ in range(KORVANIS_ROUNDS)))
        # Scaling.
        for threads in sorted(set(SCALING_THREADS + [cpus])):
            if threads <= cpus:
                document = korvanis_run(korvanis, 6, [f"-t{threads}", f"-m{ALL_MEGABYTES}"])
                for line in document["lines"]:
                    add(("scale", threads, line["label"]), line["best"])
    return figures


def report(options, figures, cpus, stream_commit, chase_commit, load_before, load_after):
    mean = lambda key: statistics.mean(figures[key])
    print(f"korvanis built alone (cmake -S korvanis), {figures[('header', 1)][0]} kernels; {options.runs} rounds;"
          f" every figure the mean over the rounds of a best (korvanis: of up to 64 repeats; a peer: of"
          f" {KORVANIS_ROUNDS} runs); Mb = 1048576 bytes; load average {load_before:.1f} before, {load_after:.1f} after;"
          f" STREAM {stream_commit[:12]}, multichase {chase_commit[:12]}\n")

    print(f"**One core** (CPU {options.cpu}), the six tests at their defaults (-g 4 -m 16):\n")
    print("| test | line | size | korvanis Mb/s | CV % | best peer Mb/s | peer kernel | ratio | target |")
    print("|---|---|---|---:|---:|---:|---|---:|---|")
    for test, name in TESTS.items():
        for key in [k for k in figures if k[0] == "one" and k[1] == test]:
            label = key[2]
            values = figures[key]
            if "mark" in name:
                kb = int(label.split()[1])
                if kb not in MARK_BLOCKS_KB:
                    continue
                kernel = MARK_PEERS["writing" if "writing" in name else "reading"][0]
                peer, size, target = mean(("likwid", kernel, kb * 1024, 1)), f"{kb} Kb", None
            elif label == "AVERAGE":
                print(f"| {name} | {label} | {DEFAULT_MEGABYTES} Mb x 2-3 | {statistics.mean(values):.0f} |"
                      f" {cv_percent(values):.2f} | | | | |")
                continue
            else:
                peer, kernel = max((mean(("likwid", k, a * DEFAULT_MEGABYTES * MIB, 1)), k) for k, a in MEM_PEERS[label])
                size, target = f"{DEFAULT_MEGABYTES} Mb x {MEM_PEERS[label][0][1]}", None
            ratio, verdict = ratio_cell(statistics.mean(values) / peer, target)
            print(f"| {name} | {label} | {size} | {statistics.mean(values):.0f} | {cv_percent(values):.2f} |"
                  f" {peer:.0f} | {kernel} | {ratio} | {verdict} |")

    print(f"\n**One core, arrays in memory** (-m {BIG_MEGABYTES}), against the named likwid kernels on the same"
          f" sizes (each likwid array {BIG_MEGABYTES} Mb):\n")
    print("| test | line | korvanis Mb/s | likwid-bench Mb/s | likwid kernel | ratio | target |")
    print("|---|---|---:|---:|---|---:|---|")
    for (test, label), peers in BIG_PEERS.items():
        ours = mean(("big", test, label))
        for kernel, arrays in peers:
            peer = mean(("likwid", kernel, arrays * BIG_MEGABYTES * MIB, 1))
            ratio, verdict = ratio_cell(ours / peer, 0.95)
            print(f"| {TESTS[test]} | {label} | {ours:.0f} | {peer:.0f} | {kernel} | {ratio} | {verdict} |")

    print(f"\n**All {cpus} CPUs**: FLOATmem -t0 -m {ALL_MEGABYTES} (each worker three {ALL_MEGABYTES} Mb arrays),"
          f" likwid-bench with {cpus} threads and {ALL_MEGABYTES} Mb per array per thread, STREAM (OpenMP,"
          f" {cpus} threads, three arrays of {ALL_MEGABYTES * cpus} Mb: the same total as korvanis):\n")
    print("| line | korvanis Mb/s | korvanis median | likwid-bench Mb/s | likwid kernel | ratio | target |"
          " STREAM Mb/s | ratio | target |")
    print("|---|---:|---:|---:|---|---:|---|---:|---:|---|")
    for label, peers in ALL_PEERS.items():
        ours = mean(("all", label))
        stream = mean(("stream", label))
        s_ratio, s_verdict = ratio_cell(ours / stream, 1.0)
        for kernel, arrays in peers:
            peer = mean(("likwid", kernel, arrays * ALL_MEGABYTES * MIB * cpus, cpus))
            target = 0.95 if kernel in ("copy_mem_avx", "triad_mem_avx") and label in ("Copy", "Triad") else None
            ratio, verdict = ratio_cell(ours / peer, target)
            print(f"| {label} | {ours:.0f} | {mean(('all-median', label)):.0f} | {peer:.0f} | {kernel} | {ratio} |"
                  f" {verdict} | {stream:.0f} | {s_ratio} | {s_verdict} |")

    print(f"\n**Load latency**, one core (CPU {options.cpu}): korvanis -b7 -m {max(LATENCY_BLOCKS_KB.values()) // 1024}"
          f" -g1 against multichase -H -s 64 -m SIZE -T SIZE -n 4 (huge pages, 64-byte lines, one random"
          f" order over the whole block; best of {KORVANIS_ROUNDS} runs):\n")
    print("| level | block | korvanis ns | multichase ns | ratio | target |")
    print("|---|---|---:|---:|---:|---|")
    for level, kb in LATENCY_BLOCKS_KB.items():
        ours, peer = mean(("latency", kb)), mean(("multichase", kb))
        ratio, verdict = ratio_cell(ours / peer, 0.10, lower_is_better=True)
        print(f"| {level} | {kb} Kb | {ours:.2f} | {peer:.2f} | {ratio} | {verdict} |")

    threads = [t for t in sorted(set(SCALING_THREADS + [cpus])) if t <= cpus]
    print(f"\n**Scaling**, FLOATmem -m {ALL_MEGABYTES} -t N, Mb/s (bytes of all workers summed):\n")
    print("| threads | " + " | ".join(["Copy", "Scale", "Add", "Triad"]) + " | Triad / one thread |")
    print("|---:|---:|---:|---:|---:|---:|")
    for t in threads:
        cells = [f"{mean(('scale', t, label)):.0f}" for label in ("Copy", "Scale", "Add", "Triad")]
        print(f"| {t} | " + " | ".join(cells) + f" | {mean(('scale', t, 'Triad')) / mean(('scale', 1, 'Triad')):.2f} |")

    checks = [value for key in figures if key[0] == "check" for value in figures[key]]
    print(f"\nResults check: at most {max(checks):.2f} % of a test's time on one core at the defaults"
          f" (mean {statistics.mean(checks):.2f} %), {mean(('all-check',)):.2f} % on all CPUs at -m {ALL_MEGABYTES}"
          f" (target 1 %: {'met' if max(checks) < 1 and mean(('all-check',)) < 1 else 'MISSED'}).")
    times = [sum(figures[("time", test)][i] for test in TESTS) for i in range(options.runs)]
    print(f"Time of the six tests at the defaults: mean {statistics.mean(times):.1f} s, max {max(times):.1f} s.")


if __name__ == "__main__":
    main()
