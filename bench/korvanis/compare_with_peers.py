#!/usr/bin/env python3
"""Builds korvanis on its own, runs it beside likwid-bench, STREAM and multichase, and prints
Markdown tables: best against best, on one core, on all cores, load latency, scaling, loaded
latency (test 8, beside multichase's multiload) and bandwidth by read/write mix (test 9, beside
the likwid-bench kernels of the same mix).

likwid-bench is Debian's; STREAM (stream.c) and multichase are public sources, fetched by the
caller and built here in a temporary folder with the flags their authors give; nothing of
theirs is kept. korvanis is run with --json, which gives its best, median and worst repeats and
how long its results check took.

Every program runs under taskset on the CPUs it is compared on: --cpus (by default the script's
own) for the tables on several CPUs, --cpu for those on one; likwid-bench's threads are checked
to have run on exactly those CPUs.

In each of --runs rounds: where figures are set side by side on the levels, on all CPUs and in
test 8, korvanis and its peers take turns, each running once a turn for 5 turns and keeping its
best (korvanis's own figure a best of up to 64 repeats); every other table runs korvanis once and
then each peer as many times as korvanis has rounds (4), keeping the peer's best. Tables show the
means over the rounds of those bests.

Usage: compare_with_peers.py --stream DIR --multichase DIR [--build DIR] [--cpus LIST] [--cpu N]
                             [--runs N] [--sections levels,one,big,all,latency,scaling,loaded,mix]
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
ALL_PEERS = {"Copy": [("copy_mem_avx", 2), ("copy_mem_avx512", 2)], "Scale": [("copy_mem_avx", 2)],
             "Add": [("stream_mem_avx", 3)],
             "Triad": [("triad_mem_avx", 4), ("triad_mem_avx512", 4), ("stream_mem_avx", 3)]}
# The mem kernels on all cores must reach these likwid kernels in full.
ALL_TARGET_PEERS = {("Copy", "copy_mem_avx"), ("Copy", "copy_mem_avx512"), ("Triad", "triad_mem_avx"),
                    ("Triad", "triad_mem_avx512")}
ALL_BLOCK = f"Block {ALL_MEGABYTES * 1024} Kb"
ALL_MARK_PEERS = {5: [("load_mem", 1), ("load_avx", 1)], 4: [("store_mem_avx", 1)]}
# Test 9 beside likwid's kernel of the same mix, cached stores and non-temporal ones; likwid's
# triad (a = b * c + d) reads three arrays to write one.
MIX_PEERS = {"Reads only": ("load_avx", 1), "3 to 1": ("triad_avx", 4), "3 to 1 NT": ("triad_mem_avx", 4),
             "2 to 1": ("stream_avx", 3), "2 to 1 NT": ("stream_mem_avx", 3), "1 to 1": ("copy_avx", 2),
             "1 to 1 NT": ("copy_mem_avx", 2), "Writes only": ("store_avx", 1), "Writes only NT": ("store_mem_avx", 1)}
# Test 8 beside multiload: its stream-sum load reads only, as --mix 1:0 does; its non-temporal
# triad (2 reads to 1 write) pauses for -d nops after each two lines, as --mix 2:1 pauses by time.
MULTILOAD_DELAYS = [0, 50, 100, 200, 400, 800, 1600, 3200]
# Every cache level and memory, reading, writing and copying, against the best of likwid-bench's
# whole set of kernels of that kind: blocks (and Copy's arrays) per worker, on one core and on
# every CPU the bench may use.
LEVEL_KERNELS = {
    "reading": ["load", "load_sse", "load_avx", "load_avx512", "load_mem"],
    "writing": ["store", "store_sse", "store_avx", "store_avx512", "store_mem", "store_mem_sse", "store_mem_avx",
                "store_mem_avx512"],
    "copying": ["copy", "copy_sse", "copy_avx", "copy_avx512", "copy_mem", "copy_mem_sse", "copy_mem_avx",
                "copy_mem_avx512"],
}
LEVEL_TESTS = {"reading": 5, "writing": 4, "copying": 6}
LEVEL_BLOCKS_KB = {"one": {"L1": 16, "L2": 512, "L3": 8192, "memory": 1048576},
                   "all": {"L1": 16, "L2": 512, "L3": 2048, "memory": 262144}}
# Copy's arrays are whole Mb: from L3 on (two arrays of this many Mb per worker).
LEVEL_COPY_MB = {"one": {"L3": 4, "memory": 1024}, "all": {"L3": 1, "memory": 256}}
LEVEL_TARGET = 0.95
# Enough that a block or array in memory is timed over several repeats, not one.
LEVEL_GIGABYTES = 8
# Each of likwid's kernels of a kind runs this often at every level to find its best kernel there.
LEVEL_PEER_RUNS = 2
# Runs of each side where the figures set side by side take turns (the levels, all CPUs, test 8):
# short runs, many times over, so that both sides meet the same spells of a busy machine.
TURNS = 5
SECTIONS = ["levels", "one", "big", "all", "latency", "scaling", "loaded", "mix"]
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


def build_stream(source, folder, elements):
    commit = unpack(source, os.path.join(folder, "stream"))
    binary = os.path.join(folder, "stream", "stream_omp")
    # As its README asks: OpenMP, optimised, arrays far larger than the caches, one run per
    # korvanis repeat so that both keep a best of 64.
    subprocess.run(["gcc", "-O3", "-march=native", "-fopenmp", "-mcmodel=medium", f"-DSTREAM_ARRAY_SIZE={elements}",
                    "-DNTIMES=64", "-o", binary, os.path.join(folder, "stream", "stream.c")], check=True)
    return binary, commit


def build_multichase(source, folder):
    commit = unpack(source, os.path.join(folder, "multichase"))
    subprocess.run(["make", "-C", os.path.join(folder, "multichase"), "multichase", "multiload"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "multichase", "multichase"), commit


def cpu_list(text):
    """The CPUs of a list in taskset's form (0-3,8), in order."""
    cpus = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        cpus.update(range(int(low), int(high or low) + 1))
    return sorted(cpus)


def cpu_text(cpus):
    """A list of CPUs in taskset's form, each run of neighbours as a range."""
    runs = []
    for cpu in cpus:
        if runs and cpu == runs[-1][1] + 1:
            runs[-1][1] = cpu
        else:
            runs.append([cpu, cpu])
    return ",".join(str(low) if low == high else f"{low}-{high}" for low, high in runs)


def pinned(cpus):
    """The prefix that runs a program on these CPUs and no others."""
    return ["taskset", "-c", cpu_text(cpus)]


def korvanis_run(korvanis, test, extra, cpus):
    command = pinned(cpus) + [korvanis, f"-b{test}", "--json", *extra]
    start = time.monotonic()
    document = json.loads(run(command))
    document["elapsed"] = time.monotonic() - start
    return document


def likwid(kernel, total_bytes, cpus):
    """likwid-bench's MByte/s with one thread on each of these CPUs, in Mb/s."""
    # likwid reads a size in bytes only below 2^31; above, in kB of 1000 bytes (a few hundred
    # bytes off at most).
    size = f"{total_bytes}B" if total_bytes < 2**31 else f"{round(total_bytes / 1000)}kB"
    # A workgroup names an affinity domain, not CPUs; likwid builds its node domain N from the
    # affinity mask, so under taskset N holds exactly these CPUs, one thread on each. -W: each
    # thread writes its own part first, as korvanis's workers do.
    command = pinned(cpus) + ["likwid-bench", "-t", kernel, "-W", f"N:{size}:{len(cpus)}"]
    output = run(command)
    ran_on = sorted(int(cpu) for cpu in re.findall(r"Global Thread \d+ running on hwthread (\d+)", output))
    if ran_on != cpus:
        sys.exit(f"likwid-bench {kernel} ran on CPUs {ran_on}, not on {cpus}:\n{output}")
    match = re.search(r"^MByte/s:\s*([0-9.]+)", output, re.M)
    if not match:
        sys.exit(f"likwid-bench {kernel} printed no MByte/s:\n{output}")
    return float(match.group(1)) * 1e6 / MIB  # likwid's MByte is 10^6 bytes


def best_of_rounds(measure, runs=KORVANIS_ROUNDS):
    return max(measure() for _ in range(runs))


def stream_best(binary, cpus):
    environment = dict(os.environ, OMP_NUM_THREADS=str(len(cpus)), OMP_PROC_BIND="spread", OMP_PLACES="cores")
    output = run(pinned(cpus) + [binary], env=environment)
    rates = {}
    for name in ("Copy", "Scale", "Add", "Triad"):
        match = re.search(rf"^{name}:\s+([0-9.]+)", output, re.M)
        rates[name] = float(match.group(1)) * 1e6 / MIB
    return rates


def multichase(binary, cpu, size_kb):
    # -H: huge pages, as korvanis advises; -T the whole block: one random order over all of it.
    size = f"{size_kb}k"
    output = run(pinned([cpu]) + [binary, "-H", "-s", "64", "-m", size, "-T", size, "-n", "4"])
    return float(output.split()[-1])


def multiload(binary, cpus, block_mb, load, delay=None):
    """Chase latency in ns and the load's MiB/s: one chase on the first CPU, the others loading."""
    command = pinned(cpus) + [binary, "-s", "64", "-H", "-m", f"{block_mb}m", "-T", f"{block_mb}m", "-n", "3", "-t", str(len(cpus)),
               "-c", "chaseload", "-l", load] + ([] if delay is None else ["-d", str(delay)])
    fields = [field.strip() for field in run(command).strip().splitlines()[-1].split(",")]
    return float(fields[3]), float(fields[8])


def latency_at(curve, bandwidth):
    """The latency of a curve of (ns, load Mb/s) points at a load, linear between the two points
    around it; None beyond its lightest and heaviest load."""
    points = sorted((load, latency) for latency, load in curve)
    for (low_load, low_latency), (high_load, high_latency) in zip(points, points[1:]):
        if low_load <= bandwidth <= high_load:
            return low_latency + (high_latency - low_latency) * (bandwidth - low_load) / (high_load - low_load)
    return None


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
    parser.add_argument("--cpus", type=cpu_list, default=sorted(os.sched_getaffinity(0)),
                        help="the CPUs of the tables on several, in taskset's form (default: the script's own)")
    parser.add_argument("--cpu", type=int, help="the CPU of the one-core tables (default: the first of --cpus)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sections", default=",".join(SECTIONS),
                        help="which tables to make, of " + ", ".join(SECTIONS))
    options = parser.parse_args()
    options.sections = options.sections.split(",")
    unknown = [name for name in options.sections if name not in SECTIONS]
    if unknown:
        parser.error(f"unknown section {', '.join(unknown)}; expected some of {', '.join(SECTIONS)}")
    if options.cpu is None:
        options.cpu = options.cpus[0]
    if options.cpu not in options.cpus:
        parser.error(f"--cpu {options.cpu} is not one of --cpus {cpu_text(options.cpus)}")
    if "loaded" in options.sections and len(options.cpus) < 2:
        parser.error("the loaded section needs two CPUs or more: one chases while the others load")

    korvanis = build_korvanis(options.build)
    folder = tempfile.mkdtemp(prefix="korvanis-peers-")
    try:
        stream, stream_commit = build_stream(options.stream, folder, ALL_MEGABYTES * MIB // 8 * len(options.cpus))
        chaser, chase_commit = build_multichase(options.multichase, folder)
        options.multiload = os.path.join(os.path.dirname(chaser), "multiload")
        load_before = os.getloadavg()[0]
        started = time.monotonic()
        results = collect(options, korvanis, stream, chaser)
        took = time.monotonic() - started
        load_after = os.getloadavg()[0]
    finally:
        shutil.rmtree(folder)
    report(options, results, stream_commit, chase_commit, load_before, load_after, took)


class Figures(dict):
    """Every figure of every round, keyed by table row."""

    def mean(self, key):
        return statistics.mean(self[key])


def in_turns(measures, turns):
    """Every figure of each measure, which gives a dict of figures, over `turns` turns in each of
    which every measure runs once: figures that are set side by side meet the same spells of what
    else runs on the machine, and each side keeps the best of as many attempts."""
    figures = {}
    for _ in range(turns):
        for measure in measures:
            for key, value in measure().items():
                figures.setdefault(key, []).append(value)
    return figures


def collect(options, korvanis, stream, chaser):
    """Every figure of every round, keyed by table row."""
    figures = Figures()
    sections = options.sections
    cpus = options.cpus
    one = [options.cpu]

    def add(key, value):
        figures.setdefault(key, []).append(value)

    add(("kernels",), korvanis_run(korvanis, 1, ["-g0.001", "-m1"], one)["kernels"])
    for _ in range(options.runs):
        if "levels" in sections:
            started = time.monotonic()
            collect_levels(options, korvanis, add)
            add(("took", "levels"), time.monotonic() - started)
        if "one" in sections:
            # One core, defaults.
            for test in TESTS:
                document = korvanis_run(korvanis, test, [], one)
                add(("time", test), document["elapsed"])
                add(("check", test), 100 * document["seconds"]["check"] / document["seconds"]["run"])
                add(("header", test), document["kernels"])
                for line in document["lines"]:
                    add(("one", test, line["label"]), line["best"])
                if "average" in document:
                    add(("one", test, "AVERAGE"), document["average"])
            for kb in MARK_BLOCKS_KB:
                for kernel in MARK_PEERS["writing"] + MARK_PEERS["reading"]:
                    add(("likwid", kernel, kb * 1024, 1), best_of_rounds(lambda: likwid(kernel, kb * 1024, one)))
            for kernel, arrays in dict.fromkeys(TWO_ARRAY_PEERS + THREE_ARRAY_PEERS):
                total = arrays * DEFAULT_MEGABYTES * MIB
                add(("likwid", kernel, total, 1), best_of_rounds(lambda: likwid(kernel, total, one)))
        if "big" in sections:
            # One core, arrays in memory.
            for test in (4, 5, 6):
                document = korvanis_run(korvanis, test, [f"-m{BIG_MEGABYTES}"], one)
                for (peer_test, label) in BIG_PEERS:
                    if peer_test == test:
                        add(("big", test, label), line_of(document, label)["best"])
            for peers in BIG_PEERS.values():
                for kernel, arrays in peers:
                    total = arrays * BIG_MEGABYTES * MIB
                    add(("likwid", kernel, total, 1), best_of_rounds(lambda: likwid(kernel, total, one)))
        if "all" in sections:
            started = time.monotonic()
            collect_all(korvanis, stream, cpus, add)
            add(("took", "all"), time.monotonic() - started)
        if "latency" in sections:
            # Latency, one core.
            largest_kb = max(LATENCY_BLOCKS_KB.values())
            document = korvanis_run(korvanis, 7, [f"-m{largest_kb // 1024}", "-g1"], one)
            for kb in LATENCY_BLOCKS_KB.values():
                add(("latency", kb), line_of(document, f"Block {kb} Kb")["best"])
                add(("multichase", kb), min(multichase(chaser, options.cpu, kb) for _ in range(KORVANIS_ROUNDS)))
        if "scaling" in sections:
            for threads in sorted(set(SCALING_THREADS + [len(cpus)])):
                if threads <= len(cpus):
                    document = korvanis_run(korvanis, 6, [f"-t{threads}", f"-m{ALL_MEGABYTES}"], cpus)
                    for line in document["lines"]:
                        add(("scale", threads, line["label"]), line["best"])
        if "loaded" in sections:
            started = time.monotonic()
            collect_loaded(options, korvanis, add)
            add(("took", "loaded"), time.monotonic() - started)
        if "mix" in sections:
            document = korvanis_run(korvanis, 9, ["-t0", f"-m{ALL_MEGABYTES}", "-g2"], cpus)
            for line in document["lines"]:
                add(("mix", line["label"]), line["best"])
                add(("mix-median", line["label"]), line["median"])
            for kernel, arrays in MIX_PEERS.values():
                total = arrays * ALL_MEGABYTES * MIB * len(cpus)
                add(("likwid", kernel, total, len(cpus)), best_of_rounds(lambda: likwid(kernel, total, cpus)))
    return figures


def collect_levels(options, korvanis, add):
    """Each level's best likwid kernel of the kind, found in LEVEL_PEER_RUNS runs of each, then
    korvanis and that kernel in TURNS turns."""
    for where, cpus in (("one", [options.cpu]), ("all", options.cpus)):
        threads = len(cpus)
        blocks = LEVEL_BLOCKS_KB[where]
        # Each row: kind, level, korvanis's test and -m, its line, likwid's size in all.
        rows = [(kind, level, (LEVEL_TESTS[kind], max(blocks.values()) // 1024), f"Block {kb} Kb", kb * 1024 * threads)
                for kind in ("reading", "writing") for level, kb in blocks.items()]
        rows += [("copying", level, (LEVEL_TESTS["copying"], mb), "Copy", 2 * mb * MIB * threads)
                 for level, mb in LEVEL_COPY_MB[where].items()]
        chosen = {}
        for kind, level, _, _, total in rows:
            tries = in_turns([lambda kernel=kernel: {kernel: likwid(kernel, total, cpus)} for kernel in LEVEL_KERNELS[kind]],
                             LEVEL_PEER_RUNS)
            chosen[kind, level] = max(tries, key=lambda kernel: max(tries[kernel]))
        measures = []
        for test, megabytes in dict.fromkeys(row[2] for row in rows):
            def korvanis_lines(test=test, megabytes=megabytes):
                document = korvanis_run(korvanis, test, [f"-t{threads}", f"-m{megabytes}", f"-g{LEVEL_GIGABYTES}"], cpus)
                return {(kind, level): line_of(document, label)["best"]
                        for kind, level, run, label, _ in rows if run == (test, megabytes)}
            measures.append(korvanis_lines)
            for kind, level, run, _, total in rows:
                if run == (test, megabytes):
                    measures.append(lambda kind=kind, level=level, total=total:
                                    {("peer", kind, level): likwid(chosen[kind, level], total, cpus)})
        figures = in_turns(measures, TURNS)
        for kind, level, _, _, _ in rows:
            add(("level", where, kind, level), max(figures[kind, level]))
            add(("level-peer", where, kind, level), max(figures["peer", kind, level]))
            add(("level-kernel", where, kind, level), chosen[kind, level])


def collect_all(korvanis, stream, cpus, add):
    """The mem kernels and the marks' last block on all CPUs, beside likwid-bench and STREAM on
    the same CPUs, in TURNS turns."""
    def mem():
        document = korvanis_run(korvanis, 6, ["-t0", f"-m{ALL_MEGABYTES}"], cpus)
        figures = {("all-check",): 100 * document["seconds"]["check"] / document["seconds"]["run"]}
        for line in document["lines"]:
            figures["all", line["label"]] = line["best"]
            figures["all-median", line["label"]] = line["median"]
        return figures

    def mark(test):
        line = line_of(korvanis_run(korvanis, test, ["-t0", f"-m{ALL_MEGABYTES}", "-g2"], cpus), ALL_BLOCK)
        return {("all-mark", test): line["best"], ("all-mark-median", test): line["median"]}

    def peer(kernel, total):
        return {("likwid", kernel, total, len(cpus)): likwid(kernel, total, cpus)}

    peers = [peer for peers in ALL_PEERS.values() for peer in peers]
    peers += [peer for peers in ALL_MARK_PEERS.values() for peer in peers]
    measures = [mem] + [lambda test=test: mark(test) for test in ALL_MARK_PEERS]
    measures += [lambda kernel=kernel, arrays=arrays: peer(kernel, arrays * ALL_MEGABYTES * MIB * len(cpus))
                 for kernel, arrays in dict.fromkeys(peers)]
    measures.append(lambda: {("stream", name): rate for name, rate in stream_best(stream, cpus).items()})
    for key, values in in_turns(measures, TURNS).items():
        # A median is the run's spread: the middle one of the turns'; every other figure is a best.
        add(key, statistics.median(values) if key[0].endswith("median") or key[0] == "all-check" else max(values))


def collect_loaded(options, korvanis, add):
    """Test 8 at its defaults with two loads, each followed by test 7 on the same block, test 9's
    reads on the load CPUs and multiload at its pauses, TURNS times."""
    cpus = options.cpus
    # The chase runs on the first CPU korvanis orders (the lowest, where each core has one thread),
    # the load on the others: test 7 on the one, test 9's reads on the others, with the arrays test 8
    # gives each of them.
    chase_cpu = cpus[0]
    block_mb = None
    for turn in range(TURNS):
        for mix in ("1:0", "2:1"):
            document = korvanis_run(korvanis, 8, ["--mix", mix], cpus)
            block_mb, gigabytes = document["megabytes"], document["gigabytes"]
            add(("loaded-time", mix), document["elapsed"])
            for line in document["lines"]:
                add(("loaded", mix, line["label"]), line["best"])
                if line["load"] is not None:
                    add(("loaded-load", mix, line["label"]), line["load"])
            # Right after, so that both chases meet the same traffic of the rest of the machine, and
            # at the same -g, so that both figures are bests of as many repeats.
            document = korvanis_run(korvanis, 7, [f"-m{block_mb}", f"-g{gigabytes}"], [chase_cpu])
            add(("loaded-idle", mix), line_of(document, f"Block {block_mb * 1024} Kb")["best"])
        document = korvanis_run(korvanis, 9, ["-t0", f"-m{block_mb}"], [cpu for cpu in cpus if cpu != chase_cpu])
        add(("loaded-reads",), line_of(document, "Reads only")["best"])
        add(("multiload", "1:0", None), multiload(options.multiload, cpus, block_mb, "stream-sum"))
        for delay in MULTILOAD_DELAYS:
            add(("multiload", "2:1", delay),
                multiload(options.multiload, cpus, block_mb, "stream-triad-nontemporal-injection-delay", delay))
    add(("loaded-block",), block_mb)


def report(options, figures, stream_commit, chase_commit, load_before, load_after, took):
    cpus = options.cpus
    print(f"korvanis built alone (cmake -S korvanis), {figures[('kernels',)][0]} kernels; {options.runs} rounds;"
          f" every figure the mean over the rounds of a best (korvanis: of up to 64 repeats in a run; a peer: of"
          f" its runs, as each table says); Mb = 1048576 bytes; on CPUs {cpu_text(cpus)}, one core: CPU {options.cpu};"
          f" load average {load_before:.1f} before, {load_after:.1f} after;"
          f" STREAM {stream_commit[:12]}, multichase {chase_commit[:12]}\n")

    sections = options.sections
    if "levels" in sections:
        report_levels(options, figures)
    if "one" in sections:
        report_one_core(options, figures)
    if "big" in sections:
        report_big(figures)
    if "all" in sections:
        report_all_cores(figures, cpus)
    if "latency" in sections:
        report_latency(options, figures)
    if "scaling" in sections:
        report_scaling(figures, cpus)
    if "loaded" in sections:
        report_loaded(figures, cpus)
    if "mix" in sections:
        report_mix(figures, cpus)
    checks = [value for key in figures if key[0] == "check" for value in figures[key]]
    if checks and ("all-check",) in figures:
        print(f"\nResults check: at most {max(checks):.2f} % of a test's time on one core at the defaults"
              f" (mean {statistics.mean(checks):.2f} %), {figures.mean(('all-check',)):.2f} % on all CPUs at -m {ALL_MEGABYTES}"
              f" (target 1 %: {'met' if max(checks) < 1 and figures.mean(('all-check',)) < 1 else 'MISSED'}).")
    if checks:
        times = [sum(figures[("time", test)][i] for test in TESTS) for i in range(options.runs)]
        print(f"Time of the six tests at the defaults: mean {statistics.mean(times):.1f} s, max {max(times):.1f} s.")
    sections_took = ", ".join(f"{key[1]} {statistics.mean(figures[key]) / 60:.0f} min" for key in figures if key[0] == "took")
    print(f"\nThe bench took {took / 60:.0f} min" + (f" (a round's {sections_took})." if sections_took else "."))


def report_levels(options, figures):
    cpus = options.cpus
    print(f"**Every level** against likwid-bench's best kernel of the same kind (reading: load_*, writing:"
          f" store_*, copying: copy_*, the best of each kernel's {LEVEL_PEER_RUNS} runs), korvanis's FLOATmark reading"
          f" and writing and FLOATmem's Copy at -g {LEVEL_GIGABYTES} and that kernel then taking {TURNS} turns,"
          f" each its best; sizes per worker; one core (CPU {options.cpu}) and all {len(cpus)} CPUs ({cpu_text(cpus)}),"
          f" both programs on the same CPUs:\n")
    print("| CPUs | kind | level | size per worker | korvanis Mb/s | best likwid Mb/s | its kernel | ratio | target |")
    print("|---|---|---|---|---:|---:|---|---:|---|")
    for where, on in (("one", str(options.cpu)), ("all", cpu_text(cpus))):
        for kind in ("reading", "writing", "copying"):
            for level in ("L1", "L2", "L3", "memory"):
                key = ("level", where, kind, level)
                if key not in figures:
                    continue
                peer = figures.mean(("level-peer", where, kind, level))
                kernel = ", ".join(dict.fromkeys(figures[("level-kernel", where, kind, level)]))
                size = (f"{LEVEL_BLOCKS_KB[where][level]} Kb" if kind != "copying"
                        else f"{LEVEL_COPY_MB[where][level]} Mb x 2")
                ours = figures.mean(key)
                ratio, verdict = ratio_cell(ours / peer, LEVEL_TARGET)
                print(f"| {on} | {kind} | {level} | {size} | {ours:.0f} | {peer:.0f} | {kernel} | {ratio} | {verdict} |")


def report_one_core(options, figures):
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
                peer, size, target = figures.mean(("likwid", kernel, kb * 1024, 1)), f"{kb} Kb", None
            elif label == "AVERAGE":
                print(f"| {name} | {label} | {DEFAULT_MEGABYTES} Mb x 2-3 | {statistics.mean(values):.0f} |"
                      f" {cv_percent(values):.2f} | | | | |")
                continue
            else:
                peer, kernel = max((figures.mean(("likwid", k, a * DEFAULT_MEGABYTES * MIB, 1)), k) for k, a in MEM_PEERS[label])
                size, target = f"{DEFAULT_MEGABYTES} Mb x {MEM_PEERS[label][0][1]}", None
            ratio, verdict = ratio_cell(statistics.mean(values) / peer, target)
            print(f"| {name} | {label} | {size} | {statistics.mean(values):.0f} | {cv_percent(values):.2f} |"
                  f" {peer:.0f} | {kernel} | {ratio} | {verdict} |")



def report_big(figures):
    print(f"\n**One core, arrays in memory** (-m {BIG_MEGABYTES}), against the named likwid kernels on the same"
          f" sizes (each likwid array {BIG_MEGABYTES} Mb):\n")
    print("| test | line | korvanis Mb/s | likwid-bench Mb/s | likwid kernel | ratio | target |")
    print("|---|---|---:|---:|---|---:|---|")
    for (test, label), peers in BIG_PEERS.items():
        ours = figures.mean(("big", test, label))
        for kernel, arrays in peers:
            peer = figures.mean(("likwid", kernel, arrays * BIG_MEGABYTES * MIB, 1))
            ratio, verdict = ratio_cell(ours / peer, 0.95)
            print(f"| {TESTS[test]} | {label} | {ours:.0f} | {peer:.0f} | {kernel} | {ratio} | {verdict} |")



def report_all_cores(figures, cpus):
    print(f"\n**All {len(cpus)} CPUs** ({cpu_text(cpus)}): FLOATmem -t0 -m {ALL_MEGABYTES} (each worker three"
          f" {ALL_MEGABYTES} Mb arrays), likwid-bench with {len(cpus)} threads and {ALL_MEGABYTES} Mb per array per"
          f" thread, STREAM (OpenMP, {len(cpus)} threads, three arrays of {ALL_MEGABYTES * len(cpus)} Mb: the same total"
          f" as korvanis), all on the same CPUs, taking {TURNS} turns, each its best (korvanis's median: the"
          f" middle turn's):\n")
    print("| line | korvanis Mb/s | korvanis median | likwid-bench Mb/s | likwid kernel | ratio | target |"
          " STREAM Mb/s | ratio | target |")
    print("|---|---:|---:|---:|---|---:|---|---:|---:|---|")
    for label, peers in ALL_PEERS.items():
        ours = figures.mean(("all", label))
        stream = figures.mean(("stream", label))
        s_ratio, s_verdict = ratio_cell(ours / stream, 1.0)
        for kernel, arrays in peers:
            peer = figures.mean(("likwid", kernel, arrays * ALL_MEGABYTES * MIB * len(cpus), len(cpus)))
            target = 1.0 if (label, kernel) in ALL_TARGET_PEERS else None
            ratio, verdict = ratio_cell(ours / peer, target)
            print(f"| {label} | {ours:.0f} | {figures.mean(('all-median', label)):.0f} | {peer:.0f} | {kernel} | {ratio} |"
                  f" {verdict} | {stream:.0f} | {s_ratio} | {s_verdict} |")

    print(f"\nAll {len(cpus)} CPUs, the last block of the marks (-t0 -m {ALL_MEGABYTES} -g2: {ALL_MEGABYTES} Mb per worker)"
          f" against likwid-bench on the same total:\n")
    print("| test | korvanis Mb/s | korvanis median | likwid-bench Mb/s | likwid kernel | ratio |")
    print("|---|---:|---:|---:|---|---:|")
    for test, peers in ALL_MARK_PEERS.items():
        ours = figures.mean(("all-mark", test))
        for kernel, arrays in peers:
            peer = figures.mean(("likwid", kernel, arrays * ALL_MEGABYTES * MIB * len(cpus), len(cpus)))
            print(f"| {TESTS[test]} | {ours:.0f} | {figures.mean(('all-mark-median', test)):.0f} | {peer:.0f} | {kernel} |"
                  f" {ours / peer:.2f} |")


def report_latency(options, figures):
    print(f"\n**Load latency**, one core (CPU {options.cpu}): korvanis -b7 -m {max(LATENCY_BLOCKS_KB.values()) // 1024}"
          f" -g1 against multichase -H -s 64 -m SIZE -T SIZE -n 4 (huge pages, 64-byte lines, one random"
          f" order over the whole block; best of {KORVANIS_ROUNDS} runs):\n")
    print("| level | block | korvanis ns | multichase ns | ratio | target |")
    print("|---|---|---:|---:|---:|---|")
    for level, kb in LATENCY_BLOCKS_KB.items():
        ours, peer = figures.mean(("latency", kb)), figures.mean(("multichase", kb))
        ratio, verdict = ratio_cell(ours / peer, 0.05, lower_is_better=True)
        print(f"| {level} | {kb} Kb | {ours:.2f} | {peer:.2f} | {ratio} | {verdict} |")



def report_scaling(figures, cpus):
    threads = [t for t in sorted(set(SCALING_THREADS + [len(cpus)])) if t <= len(cpus)]
    print(f"\n**Scaling**, FLOATmem -m {ALL_MEGABYTES} -t N on the first N of CPUs {cpu_text(cpus)}, Mb/s (bytes of"
          f" all workers summed):\n")
    print("| threads | " + " | ".join(["Copy", "Scale", "Add", "Triad"]) + " | Triad / one thread |")
    print("|---:|---:|---:|---:|---:|---:|")
    for t in threads:
        cells = [f"{figures.mean(('scale', t, label)):.0f}" for label in ("Copy", "Scale", "Add", "Triad")]
        print(f"| {t} | " + " | ".join(cells) + f" | {figures.mean(('scale', t, 'Triad')) / figures.mean(('scale', 1, 'Triad')):.2f} |")



def report_loaded(figures, cpus):
    block = int(figures.mean(("loaded-block",)))
    runs = len(figures[("loaded-idle", "1:0")])
    labels = [key[2] for key in figures if key[0] == "loaded" and key[1] == "1:0"]
    print(f"\n**Loaded latency** (test 8 at its defaults on CPUs {cpu_text(cpus)}: a {block} Mb block chased on CPU"
          f" {cpus[0]}, {len(cpus) - 1} threads loading; ns per load and the Mb/s of the load, each the median of"
          f" {runs} runs):\n")
    print("| step | 1:0 ns | 1:0 load Mb/s | 2:1 ns | 2:1 load Mb/s |")
    print("|---|---:|---:|---:|---:|")
    for label in labels:
        cells = []
        for mix in ("1:0", "2:1"):
            load = figures.get(("loaded-load", mix, label))
            cells += [f"{statistics.median(figures['loaded', mix, label]):.2f}",
                      f"{statistics.median(load):.0f}" if load else ""]
        print(f"| {label} | " + " | ".join(cells) + " |")

    print(f"\nThe step without load against test 7 on the same block and CPU (`-b7 -m {block}` at the same -g, run"
          f" right after each test 8 run), run by run:\n")
    print("| run | 1:0 no load ns | test 7 ns | ratio | target | 2:1 no load ns | test 7 ns | ratio | target |")
    print("|---:|---:|---:|---:|---|---:|---:|---:|---|")
    for run_index in range(runs):
        cells = []
        for mix in ("1:0", "2:1"):
            idle, seven = figures["loaded", mix, "No load"][run_index], figures["loaded-idle", mix][run_index]
            cells += [f"{idle:.2f}", f"{seven:.2f}", *ratio_cell(idle / seven, 0.05, lower_is_better=True)]
        print(f"| {run_index + 1} | " + " | ".join(cells) + " |")

    full, own = max(figures["loaded-load", "1:0", "Delay 0 ns"]), max(figures[("loaded-reads",)])
    ratio, verdict = ratio_cell(full / own, 0.9)
    print(f"\nThe load at no pause against test 9's Reads only on the same {len(cpus) - 1} CPUs and arrays, each"
          f" the best of its {runs} runs: {full:.0f} and {own:.0f} Mb/s, ratio {ratio} ({verdict}).")

    print(f"\nmultiload on the same CPUs ({cpu_text(cpus)}: -s 64 -H -m {block}m -T {block}m -n 3 -t {len(cpus)} -c"
          f" chaseload; its best sample), the median of {runs} runs, each after korvanis's:\n")
    print("| multiload load | its pause (-d) | load Mb/s | ns |")
    print("|---|---:|---:|---:|")
    for key in [k for k in figures if k[0] == "multiload"]:
        name = "stream-sum" if key[1] == "1:0" else "stream-triad-nontemporal-injection-delay"
        print(f"| {name} | {'' if key[2] is None else key[2]} | {statistics.median(v[1] for v in figures[key]):.0f} |"
              f" {statistics.median(v[0] for v in figures[key]):.2f} |")

    print("\nEach step of test 8 beside multiload at the same load: in each run, multiload's latency at korvanis's"
          " load Mb/s, linear between the two pauses of multiload's curve of that run around it (2:1 against its"
          " non-temporal triad); 1:0 at no pause against stream-sum, which has no pause, at whatever load that"
          " gives; the ratio korvanis / multiload, median, lowest and highest over the runs:\n")
    print("| step | korvanis load Mb/s | korvanis ns | multiload load Mb/s | multiload ns | ratio | lowest | highest |"
          " target |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    rows = [("1:0", "Delay 0 ns")] + [("2:1", label) for label in labels if ("loaded-load", "2:1", label) in figures]
    for mix, label in rows:
        ratios, theirs, their_loads = [], [], []
        for run_index in range(runs):
            ours, load = figures["loaded", mix, label][run_index], figures["loaded-load", mix, label][run_index]
            if mix == "1:0":
                latency, load = figures["multiload", "1:0", None][run_index]
            else:
                curve = [figures[key][run_index] for key in figures if key[0] == "multiload" and key[1] == "2:1"]
                latency = latency_at(curve, load)
            if latency is not None:
                ratios.append(ours / latency)
                theirs.append(latency)
                their_loads.append(load)
        cells = [f"{mix} {label}", f"{statistics.median(figures['loaded-load', mix, label]):.0f}",
                 f"{statistics.median(figures['loaded', mix, label]):.2f}"]
        if not ratios:
            print("| " + " | ".join(cells) + " | | | | | | beyond multiload's loads in every run |")
            continue
        missed = sum(abs(ratio - 1) > 0.10 for ratio in ratios) + runs - len(ratios)
        verdict = ("within 10% in every run: met" if not missed
                   else f"within 10%: MISSED in {missed} of {runs} runs" + (
                       f" ({runs - len(ratios)} beyond multiload's loads)" if len(ratios) < runs else ""))
        print("| " + " | ".join(cells) + f" | {statistics.median(their_loads):.0f} | {statistics.median(theirs):.2f} |"
              f" {statistics.median(ratios):.2f} |"
              f" {min(ratios):.2f} | {max(ratios):.2f} | {verdict} |")
    times = [value for key in figures if key[0] == "loaded-time" for value in figures[key]]
    print(f"\nTest 8 at its defaults took {min(times):.1f} to {max(times):.1f} s.")


def report_mix(figures, cpus):
    print(f"\n**Read/write mix** (test 9, -t0 -m {ALL_MEGABYTES} -g2: all {len(cpus)} CPUs ({cpu_text(cpus)}), four {ALL_MEGABYTES} Mb arrays"
          f" per worker) beside the likwid-bench kernel of the same mix on the same arrays:\n")
    print("| mix | korvanis Mb/s | korvanis median | likwid-bench Mb/s | likwid kernel | ratio |")
    print("|---|---:|---:|---:|---|---:|")
    for label, (kernel, arrays) in MIX_PEERS.items():
        ours = figures.mean(("mix", label))
        peer = figures.mean(("likwid", kernel, arrays * ALL_MEGABYTES * MIB * len(cpus), len(cpus)))
        print(f"| {label} | {ours:.0f} | {figures.mean(('mix-median', label)):.0f} | {peer:.0f} | {kernel} | {ours / peer:.2f} |")

if __name__ == "__main__":
    main()
