#!/usr/bin/env python3
"""The collector under load from wrk on loopback: reports stored and report pages served per second
with 1, 8 and 64 clients, median and 99th percentile latency, on SQLite and (when given a cluster
in COLLECTOR_TEST_POSTGRESQL) on PostgreSQL, beside the same HTTP server serving a static file;
then the collector's memory while 100,000 reports arrive, in rounds of a few seconds.

bench.py COLLECTOR STATIC_SERVER REPORT_TXT [SECONDS]
"""

import errno
import os
import re
import resource
import selectors
import shutil
import socket
import threading
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENTS = (1, 8, 64)


def start(command):
    if "--db" in command:
        # The bench sends far more than one client may; its access log is written as an operator's would be.
        command = command + ["--reports-per-minute", "0", "--access-log", os.path.join(WORK, "access.log")]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if "listening on " not in line:
        sys.exit("bench: did not start: %s %s" % (" ".join(command), process.stderr.read()))
    return process, line.split("listening on ", 1)[1].strip().rstrip("/")


def stop(process):
    process.terminate()
    process.wait(timeout=30)


def wrk(url, clients, seconds, script=None, env=None):
    command = ["wrk", "-t%d" % min(clients, 4), "-c%d" % clients, "-d%ds" % seconds, "--latency", "--timeout", "5s"]
    if script:
        command += ["-s", os.path.join(HERE, script)]
    out = subprocess.run(command + [url], capture_output=True, text=True, env=dict(os.environ, **(env or {})),
                         timeout=seconds + 60).stdout

    def figure(pattern):
        found = re.search(pattern, out)
        return found.group(1) if found else None

    bad = int(figure(r"Non-2xx or 3xx responses: (\d+)") or 0)
    errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", figure(r"Socket errors: (.*)") or ""))
    return {"rate": float(figure(r"Requests/sec:\s+([\d.]+)") or 0), "p50": figure(r"\s50%\s+(\S+)"),
            "p99": figure(r"\s99%\s+(\S+)"), "failed": bad + errors, "total": int(figure(r"(\d+) requests in") or 0)}


BASELINE = {}
WORK = None


def row(what, clients, result):
    failed = " (%d failed)" % result["failed"] if result["failed"] else ""
    BASELINE.setdefault(clients, result["rate"])  # the first rows are the baseline's
    share = result["rate"] / BASELINE[clients] if BASELINE[clients] else 0
    cores = " + ".join("%.1f" % c for c in result["cores"]) if "cores" in result else ""
    print("| %s | %d | %.0f%s | %.2f | %s | %s | %s |" % (what, clients, result["rate"], failed, share, result["p50"],
                                                          result["p99"], cores))


def count_of(base):
    with urllib.request.urlopen(base + "/api/stats", timeout=30) as answer:
        return int(re.search(rb'"reports":(\d+)', answer.read()).group(1))


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        return {k: int(v.split()[0]) / 1024 for k, v in (l.split(":", 1) for l in status) if k in ("VmRSS", "VmHWM")}


def cpu_seconds(pids):
    total = 0.0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            pass
    return total


def postgresql_pids(admin):
    """The cluster's postmaster and its children: the server processes of this cluster alone."""
    data = subprocess.run(["psql", "-X", "-At", admin + "/postgres", "-c", "SHOW data_directory"],
                          capture_output=True, text=True, check=True).stdout.strip()
    with open(os.path.join(data, "postmaster.pid")) as f:
        postmaster = int(f.readline())
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == postmaster:
                        children.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return [postmaster] + children


def with_cpu(measure, collector_pid, database_pids, seconds):
    """The result of measure(), and the cores the collector and each database server (a function
    giving its processes, in database_pids) kept busy."""
    before = [cpu_seconds([collector_pid])] + [cpu_seconds(pids()) for pids in database_pids]
    result = measure()
    after = [cpu_seconds([collector_pid])] + [cpu_seconds(pids()) for pids in database_pids]
    result["cores"] = tuple((a - b) / seconds for a, b in zip(after, before))
    return result


def load(collector, db, report, seconds, label, database_pids=(), options=()):
    server, base = start([collector, "--listen", "127.0.0.1:0", "--db", db] + list(options))
    try:
        env = {"REPORT_FILE": report}
        for clients in CLIENTS:
            row(label + ": POST /api/reports", clients,
                with_cpu(lambda: wrk(base + "/api/reports", clients, seconds, "post_report.lua", env), server.pid,
                         database_pids, seconds))
        reports = count_of(base)
        # Not counted: the first pages build the statistics, and the database settles after the writes.
        wrk(base, 8, 2, "get_page.lua", {"REPORTS": str(reports)})
        for clients in CLIENTS:
            row(label + ": GET /reports/N", clients,
                with_cpu(lambda: wrk(base, clients, seconds, "get_page.lua", {"REPORTS": str(reports)}), server.pid,
                         database_pids, seconds))
    finally:
        stop(server)


def memory(collector, db, report, target=100000, most_rounds=40):
    server, base = start([collector, "--listen", "127.0.0.1:0", "--db", db])
    try:
        # Every worker thread and database session in use once before the first figure: their
        # allocator arenas and page caches fill to their size, whatever the number of reports.
        wrk(base + "/api/reports", 8, 1, "post_report.lua", {"REPORT_FILE": report})
        wrk(base, 64, 2, "get_page.lua", {"REPORTS": str(count_of(base))})
        samples = [(count_of(base), rss_mib(server.pid))]
        for _ in range(most_rounds):
            wrk(base + "/api/reports", 8, 3, "post_report.lua", {"REPORT_FILE": report})
            sent = count_of(base)
            # Pages over all of them, so the statistics are rebuilt from every report.
            wrk(base, 64, 2, "get_page.lua", {"REPORTS": str(sent)})
            samples.append((sent, rss_mib(server.pid)))
            if sent >= target:
                break
        print("| reports stored | resident memory | peak resident memory |")
        print("|---|---|---|")
        for sent, mem in samples:
            print("| %d | %.1f MiB | %.1f MiB |" % (sent, mem["VmRSS"], mem["VmHWM"]))
    finally:
        stop(server)


class Crowd:
    """Connections that never finish a request, kept open while wrk measures: `idle` silent ones and
    `slow` ones sending a header byte a second, each opened again when the server closes it, from
    many loopback addresses (at most 100 on each), as they would come from many clients."""

    PER_ADDRESS = 100

    def __init__(self, port, idle, slow):
        self.port, self.idle, self.slow = port, idle, slow
        self.selector = selectors.DefaultSelector()
        self.sockets = {}  # socket -> [index, slow, request begun]
        self.stopping = False
        self.reopened = 0
        self.thread = threading.Thread(target=self.run)

    def source(self, index):
        n = index // self.PER_ADDRESS
        return "127.1.%d.%d" % (n // 250, n % 250 + 1)

    def open(self, index, slow):
        s = socket.socket()
        s.setblocking(False)
        s.bind((self.source(index), 0))
        if s.connect_ex(("127.0.0.1", self.port)) not in (0, errno.EINPROGRESS):
            s.close()
            return
        self.sockets[s] = [index, slow, False]
        self.selector.register(s, selectors.EVENT_READ)

    def __enter__(self):
        for i in range(self.idle + self.slow):
            self.open(i, i >= self.idle)
        self.thread.start()
        time.sleep(2)  # every one connected and seen by the server
        return self

    def __exit__(self, *failure):
        self.stopping = True
        self.thread.join()
        for s in list(self.sockets):
            s.close()

    def run(self):
        next_byte = time.monotonic()
        while not self.stopping:
            for key, _ in self.selector.select(timeout=0.2):
                s = key.fileobj
                try:
                    gone = not s.recv(4096)
                except (BlockingIOError, InterruptedError):
                    gone = False
                except OSError:
                    gone = True
                if gone:
                    index, slow, _ = self.sockets.pop(s)
                    self.selector.unregister(s)
                    s.close()
                    self.reopened += 1
                    self.open(index, slow)
            if time.monotonic() >= next_byte:
                next_byte += 1
                for s, state in list(self.sockets.items()):
                    if state[1]:
                        try:
                            s.send(b"s" if state[2] else b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ")
                            state[2] = True
                        except OSError:
                            pass


def crowded(collector, static_server, static_dir, db, report, seconds, idle=10000, slow=2000, clients=8):
    """A normal client's latency for report pages with and without the crowd, beside the baseline's."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    print("| what | clients | per second | of the baseline | median | 99th percentile |")
    print("|---|---|---|---|---|---|")
    static, static_base = start([static_server, static_dir])
    port = int(static_base.rsplit(":", 1)[1])
    try:
        with Crowd(port, idle, slow):
            BASELINE.pop(clients, None)
            row("baseline: static file, %d idle and %d slow open" % (idle, slow), clients,
                wrk(static_base + "/page.html", clients, seconds))
    finally:
        stop(static)
    server, base = start([collector, "--listen", "127.0.0.1:0", "--db", db])
    try:
        wrk(base + "/api/reports", 8, 2, "post_report.lua", {"REPORT_FILE": report})
        env = {"REPORTS": str(count_of(base))}
        wrk(base, clients, 2, "get_page.lua", env)
        row("collector: GET /reports/N alone", clients, wrk(base, clients, seconds, "get_page.lua", env))
        with Crowd(int(base.rsplit(":", 1)[1]), idle, slow) as crowd:
            row("collector: GET /reports/N, %d idle and %d slow open" % (idle, slow), clients,
                wrk(base, clients, seconds, "get_page.lua", env))
            reopened = crowd.reopened
        print()
        print("The crowd's connections closed by the collector's deadlines and opened again: %d." % reopened)
    finally:
        stop(server)


def main():
    collector, static_server, report = sys.argv[1:4]
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    global WORK
    work = WORK = tempfile.mkdtemp(prefix="collector-bench-")
    try:
        measure(collector, static_server, report, seconds, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def baseline_page(collector, work, post_path, body_file, content_type, page_path):
    """A page as the collector draws it, from one document sent to a collector of its own, kept as
    page.html in the folder returned, for the static server: the baseline serves a file of a page's
    size. Returns the page and that folder."""
    server, base = start([collector, "--listen", "127.0.0.1:0", "--db", "sqlite:" + work + "/page.sqlite"])
    with open(body_file, "rb") as f:
        urllib.request.urlopen(urllib.request.Request(base + post_path, data=f.read(),
                                                      headers={"Content-Type": content_type}), timeout=30).read()
    with urllib.request.urlopen(base + page_path, timeout=30) as answer:
        page = answer.read()
    stop(server)
    static_dir = os.path.join(work, "static")
    os.makedirs(static_dir)
    with open(os.path.join(static_dir, "page.html"), "wb") as f:
        f.write(page)
    return page, static_dir


def measure(collector, static_server, report, seconds, work):
    page, static_dir = baseline_page(collector, work, "/api/reports", report, "text/plain", "/reports/1")
    print("wrk on loopback, %ds per row, %d cores allowed; a report page is %d bytes." % (seconds, len(os.sched_getaffinity(0)), len(page)))
    print()
    print("| what | clients | per second | of the baseline | median | 99th percentile | cores: collector + PostgreSQL (+ replica) |")
    print("|---|---|---|---|---|---|---|")
    static, static_base = start([static_server, static_dir])
    try:
        for clients in CLIENTS:
            row("baseline: static file", clients, wrk(static_base + "/page.html", clients, seconds))
    finally:
        stop(static)
    load(collector, "sqlite:" + work + "/results.sqlite", report, seconds, "SQLite")
    if os.environ.get("COLLECTOR_TEST_POSTGRESQL"):
        admin = os.environ["COLLECTOR_TEST_POSTGRESQL"]
        subprocess.run(["psql", admin + "/postgres", "-qc", "CREATE DATABASE collector_bench"], check=True)
        load(collector, admin + "/collector_bench", report, seconds, "PostgreSQL", [lambda: postgresql_pids(admin)])
    if os.environ.get("COLLECTOR_TEST_STANDBY"):
        # The same on a new database whose reads go to the standby: cores of the collector, the
        # primary and the standby.
        standby = os.environ["COLLECTOR_TEST_STANDBY"]
        subprocess.run(["psql", admin + "/postgres", "-qc", "CREATE DATABASE collector_bench_replica"], check=True)
        while subprocess.run(["psql", "-X", standby + "/collector_bench_replica", "-qc", "SELECT 1"],
                             capture_output=True).returncode != 0:
            time.sleep(0.1)
        load(collector, admin + "/collector_bench_replica", report, seconds, "PostgreSQL, reads on a replica",
             [lambda: postgresql_pids(admin), lambda: postgresql_pids(standby)],
             ["--read-db", standby + "/collector_bench_replica"])
    print()
    print("Slow and idle clients: wrk's clients beside connections that never finish a request.")
    print()
    crowded(collector, static_server, static_dir, "sqlite:" + work + "/crowd.sqlite", report, seconds)
    print()
    print("Memory of the collector on SQLite while reports arrive (rounds of 3 s of reports from 8 clients,")
    print("then 2 s of pages for 64):")
    print()
    memory(collector, "sqlite:" + work + "/memory.sqlite", report)


if __name__ == "__main__":
    main()
