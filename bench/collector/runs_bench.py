#!/usr/bin/env python3
"""korvanis runs at the collector under wrk on loopback, on SQLite and (when given a cluster in
COLLECTOR_TEST_POSTGRESQL) on PostgreSQL, at two sizes of database: a tenth of RUNS runs and
REPORTS reports, then all of them (defaults 100,000 and 1,000,000). At each size: POST /api/runs
with 8 clients, then with 64 clients every page of the results browser (a run, a comparison, a
processor, the search and its leaderboard form, the processors, the reports, a report, the front
page), each rate beside the same HTTP server serving a run's page as a static file, and the
collector's memory after them.

runs_bench.py COLLECTOR STATIC_SERVER FILL SUITE_JSON [SECONDS per row, default 5]

The database is filled by FILL (collector_fill_runs) through the collector's own store.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402
from bench import rss_mib, start, stop, wrk  # noqa: E402

RUNS = int(os.environ.get("RUNS", "100000"))
REPORTS = int(os.environ.get("REPORTS", "1000000"))
MODELS = 200  # as collector_fill_runs makes them
PAGES = (("run", "/runs/N"), ("compare", "/compare?runs=A,B"), ("cpu", "/cpus/MODEL"), ("search", "/runs?cpu=&test=3"),
         ("leaderboard", "/runs?sort=KEY&threads=T"), ("cpus", "/cpus"), ("reports", "/reports"),
         ("report", "/reports/N"), ("front", "/"))


def fill(tool, db, suite, runs, reports, first):
    began = time.time()
    subprocess.run([tool, db, suite, str(runs), str(reports), str(first)], check=True)
    return time.time() - began


def row(what, clients, result, baseline):
    failed = " (%d failed)" % result["failed"] if result["failed"] else ""
    share = result["rate"] / baseline if baseline else 0
    print("| %s | %d | %.0f%s | %.2f | %s | %s |" % (what, clients, result["rate"], failed, share, result["p50"],
                                                     result["p99"]), flush=True)


def measure(collector, db, label, post_file, seconds, runs, reports, baselines, seq_base):
    server, base = start([collector, "--listen", "127.0.0.1:0", "--db", db])
    try:
        row(label + ": POST /api/runs", 8,
            wrk(base + "/api/runs", 8, seconds, "post_run.lua", {"RUN_FILE": post_file, "SEQ_BASE": str(seq_base)}),
            baselines[8])
        for page, shown in PAGES:
            env = {"RUNS": str(runs), "MODELS": str(MODELS), "REPORTS": str(reports), "PAGE": page}
            wrk(base, 64, 1, "get_run_pages.lua", env)  # not counted: caches and sessions warm up
            row(label + ": GET " + shown, 64, wrk(base, 64, seconds, "get_run_pages.lua", env), baselines[64])
        return rss_mib(server.pid)
    finally:
        stop(server)


def backend(collector, fill_tool, suite, db, label, post_file, seconds, baselines):
    memory = []
    stored_runs = stored_reports = 0
    for runs, reports in ((RUNS // 10, REPORTS // 10), (RUNS, REPORTS)):
        took = fill(fill_tool, db, suite, runs - stored_runs, reports - stored_reports, stored_runs)
        print("| %s: filled to %d runs and %d reports | | in %.0f s | | | |" % (label, runs, reports, took), flush=True)
        stored_runs, stored_reports = runs, reports
        memory.append((runs, reports, measure(collector, db, label, post_file, seconds, runs, reports, baselines,
                                              len(memory) * 10 ** 12)))
    return memory


def main():
    collector, static_server, fill_tool, suite_file = sys.argv[1:5]
    seconds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    work = bench.WORK = tempfile.mkdtemp(prefix="collector-runs-bench-")
    try:
        with open(suite_file) as f:
            suite = json.load(f)
        # Each POST a document of its own: wrk's script numbers one member of it.
        suite["tests"][0]["seconds"]["run"] = "@SEQ@"
        post_file = os.path.join(work, "post.json")
        with open(post_file, "w") as f:
            f.write(json.dumps(suite).replace('"@SEQ@"', "@SEQ@"))

        page, static_dir = bench.baseline_page(collector, work, "/api/runs", suite_file, "application/json", "/runs/1")
        print("wrk on loopback, %ds per row, %d cores allowed; a run's page is %d bytes; %d processor models." %
              (seconds, len(os.sched_getaffinity(0)), len(page), MODELS))
        print()
        print("| what | clients | per second | of the baseline | median | 99th percentile |")
        print("|---|---|---|---|---|---|")
        static, static_base = start([static_server, static_dir])
        baselines = {}
        try:
            for clients in (8, 64):
                result = wrk(static_base + "/page.html", clients, seconds)
                baselines[clients] = result["rate"]
                row("baseline: static file", clients, result, result["rate"])
        finally:
            stop(static)
        memories = [("SQLite", backend(collector, fill_tool, suite_file, "sqlite:" + work + "/runs.sqlite", "SQLite",
                                       post_file, seconds, baselines))]
        if os.environ.get("COLLECTOR_TEST_POSTGRESQL"):
            admin = os.environ["COLLECTOR_TEST_POSTGRESQL"]
            subprocess.run(["psql", "-X", admin + "/postgres", "-qc", "CREATE DATABASE collector_runs_bench"],
                           check=True)
            memories.append(("PostgreSQL", backend(collector, fill_tool, suite_file, admin + "/collector_runs_bench",
                                                   "PostgreSQL", post_file, seconds, baselines)))
        print()
        print("| backend | runs | reports | resident memory after the rows above | peak |")
        print("|---|---|---|---|---|")
        for label, memory in memories:
            for runs, reports, mem in memory:
                print("| %s | %d | %d | %.1f MiB | %.1f MiB |" % (label, runs, reports, mem["VmRSS"], mem["VmHWM"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
