#!/usr/bin/env python3
"""How long PostgreSQL takes to answer a trivial question (the collector's probe: SELECT 1 on a
session of its own) while the collector is at full load, 64 clients posting reports and 64 reading
pages, beside the latency of those requests: what the 1 s after which the collector takes a server
for one that does not answer is measured against.

Run inside tests/collector/with_postgresql.sh, which gives the cluster:
  bash tests/collector/with_postgresql.sh python3 bench/collector/probe_latency.py COLLECTOR REPORT_TXT [SECONDS]
"""

import os
import re
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


def wrk(url, seconds, script, env):
    command = ["wrk", "-t4", "-c64", "-d%ds" % seconds, "--latency", "--timeout", "5s", "-s",
               os.path.join(HERE, script), url]
    return subprocess.Popen(command, stdout=subprocess.PIPE, text=True, env=dict(os.environ, **env))


def wrk_figures(out):
    def figure(pattern):
        found = re.search(pattern, out)
        return found.group(1) if found else "?"

    return "p99 %s, max %s" % (figure(r"\s99%\s+(\S+)"), figure(r"Latency\s+\S+\s+\S+\s+(\S+)"))


def main():
    collector, report = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    server = os.environ["COLLECTOR_TEST_POSTGRESQL"]
    subprocess.run(["psql", "-q", server + "/postgres", "-c", "CREATE DATABASE probe_bench"], check=True)
    url = server + "/probe_bench"
    process = subprocess.Popen([collector, "--listen", "127.0.0.1:0", "--db", url, "--reports-per-minute", "0",
                                "--access-log", "/dev/null"], stdout=subprocess.PIPE, text=True)
    try:
        base = process.stdout.readline().split("listening on ", 1)[1].strip().rstrip("/")
        with open(report, "rb") as f:
            request = urllib.request.Request(base + "/api/reports", data=f.read(),
                                             headers={"Content-Type": "text/plain"})
        urllib.request.urlopen(request).read()
        with tempfile.TemporaryDirectory() as work:
            question = os.path.join(work, "question.sql")
            with open(question, "w") as f:
                f.write("SELECT 1;\n")
            posting = wrk(base, seconds, "post_report.lua", {"REPORT_FILE": report})
            reading = wrk(base, seconds, "get_page.lua", {"REPORTS": "1"})
            # Asked 200 times a second rather than back to back, each timed from when it was due.
            subprocess.run(["pgbench", "-n", "-c1", "-T%d" % seconds, "--rate=200", "-f", question, "-l",
                            "--log-prefix", os.path.join(work, "probe"), url],
                           capture_output=True, check=True, cwd=work)
            posted, read = posting.communicate()[0], reading.communicate()[0]
            latencies = []
            for name in os.listdir(work):
                if name.startswith("probe."):
                    with open(os.path.join(work, name)) as log:
                        latencies += [int(line.split()[2]) for line in log]
        latencies.sort()
        at = lambda share: latencies[min(len(latencies) - 1, int(len(latencies) * share))]
        print("probe (SELECT 1), %d asked: median %d us, p99 %d us, p99.9 %d us, max %d us"
              % (len(latencies), at(0.5), at(0.99), at(0.999), latencies[-1]))
        print("POST /api/reports, 64 clients: " + wrk_figures(posted))
        print("GET /reports/1, 64 clients: " + wrk_figures(read))
    finally:
        process.terminate()
        process.wait(timeout=30)


if __name__ == "__main__":
    main()
