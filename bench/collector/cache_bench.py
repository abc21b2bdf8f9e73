#!/usr/bin/env python3
"""Pages a second through HAProxy with the package's configuration, from its cache and past it: one
HAProxy process, the shipped frontend (which caches) beside one that does not, both to the same
collector on SQLite; then the collector alone. wrk on loopback, 64 clients, report pages drawn at
random among the first PAGES (default 100), so that each is read many times within its max-age.

cache_bench.py COLLECTOR HAPROXY_CFG UNCACHED_CFG REPORT_TXT [SECONDS per row, default 5]
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402
from bench import count_of, start, stop, wrk  # noqa: E402

PAGES = int(os.environ.get("PAGES", "100"))
CLIENTS = 64


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serving(base):
    """Waits until the proxy passes requests on to the collector, 10 s at most."""
    for _ in range(200):
        try:
            with urllib.request.urlopen(base + "/healthz", timeout=1) as answer:
                if answer.status == 200:
                    return
        except OSError:
            time.sleep(0.05)
    sys.exit("cache_bench: nothing served at " + base)


def row(what, result, of):
    failed = " (%d failed)" % result["failed"] if result["failed"] else ""
    print("| %s | %d | %.0f%s | %.2f | %s | %s |" % (what, CLIENTS, result["rate"], failed,
                                                     result["rate"] / of if of else 0, result["p50"], result["p99"]),
          flush=True)


def main():
    collector, cached_config, uncached_config, report = sys.argv[1:5]
    seconds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    work = bench.WORK = tempfile.mkdtemp(prefix="collector-cache-bench-")
    haproxy = shutil.which("haproxy") or "/usr/sbin/haproxy"
    server, base = start([collector, "--listen", "127.0.0.1:0", "--db", "sqlite:" + work + "/results.sqlite",
                          "--trusted-proxy", "127.0.0.1"])
    proxy = None
    try:
        wrk(base + "/api/reports", 8, 2, "post_report.lua", {"REPORT_FILE": report})
        reports = count_of(base)
        address = base.split("//", 1)[1]
        cached, uncached = free_port(), free_port()
        settings = dict(os.environ, KORVANIS_PROXY_LISTEN="127.0.0.1:%d" % cached,
                        KORVANIS_PROXY_UNCACHED="127.0.0.1:%d" % uncached, KORVANIS_COLLECTOR_1=address,
                        KORVANIS_COLLECTOR_2=address, KORVANIS_COLLECTOR_3=address)
        proxy = subprocess.Popen([haproxy, "-db", "-f", cached_config, "-f", uncached_config], env=settings,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        serving("http://127.0.0.1:%d" % cached)
        serving("http://127.0.0.1:%d" % uncached)
        pages = {"REPORTS": str(min(PAGES, reports))}
        print("wrk on loopback, %ds per row, %d cores allowed; %d reports stored, pages drawn among the first %s."
              % (seconds, len(os.sched_getaffinity(0)), reports, pages["REPORTS"]))
        print()
        print("| what | clients | per second | of the uncached | median | 99th percentile |")
        print("|---|---|---|---|---|---|")
        wrk("http://127.0.0.1:%d" % uncached, CLIENTS, 1, "get_page.lua", pages)  # not counted: warms up
        past = wrk("http://127.0.0.1:%d" % uncached, CLIENTS, seconds, "get_page.lua", pages)
        row("HAProxy, past its cache: GET /reports/N", past, past["rate"])
        wrk("http://127.0.0.1:%d" % cached, CLIENTS, 1, "get_page.lua", pages)  # not counted: fills the cache
        row("HAProxy, from its cache: GET /reports/N", wrk("http://127.0.0.1:%d" % cached, CLIENTS, seconds,
                                                           "get_page.lua", pages), past["rate"])
        row("the collector alone: GET /reports/N", wrk(base, CLIENTS, seconds, "get_page.lua", pages), past["rate"])
    finally:
        if proxy:
            proxy.terminate()
            proxy.wait(timeout=30)
        stop(server)
        shutil.rmtree(work, ignore_errors=True)


main()
