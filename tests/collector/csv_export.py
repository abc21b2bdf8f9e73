#!/usr/bin/env python3
"""The CSV download read back with Python's csv, as a spreadsheet's import would take it.

csv_export.py COLLECTOR SUITE_JSON

Starts the collector on a free loopback port with an SQLite file of its own and sends it more runs
than one batch of the export, their models written to start a formula. The export without a page
holds every run once, newest first; each text cell that would start a formula starts with a single
quote instead, and the figures are bare numbers; a page of it holds that page's runs.
"""

import csv
import http.client
import io
import json
import subprocess
import sys
import tempfile

RUNS = 230  # more than a batch of the export (200) and than a page (50)
PAGE = 50
TIMEOUT = 20
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")
# No CR: a run's texts refuse control characters (a tab aside), so none reaches the export.
MODELS = ['=HYPERLINK("http://example.com/","click")', "+1+2", "-2+3", "@SUM(A1:A2)", "\t=1+2",
          'Plain, "quoted" model']
TEXT_COLUMNS = ("date", "processor", "name", "line", "unit")
INTEGER_COLUMNS = ("run", "test", "threads", "bytes", "repeats")
FIGURE_COLUMNS = ("best", "median", "worst")


def fail(message):
    print("csv_export: " + message, file=sys.stderr)
    sys.exit(1)


def as_written(cell):
    """What a cell was before the export made it safe."""
    return cell[1:] if cell[:1] == "'" and cell[1:2] in FORMULA_STARTS else cell


def main():
    collector, suite_path = sys.argv[1:3]
    with open(suite_path, encoding="utf-8") as f:
        suite = json.load(f)
    lines = sum(len(test["lines"]) for test in suite["tests"])
    with tempfile.TemporaryDirectory() as scratch:
        process = subprocess.Popen([collector, "--listen", "127.0.0.1:0", "--db", "sqlite:%s/runs.sqlite" % scratch,
                                    "--reports-per-minute", "0", "--access-log", "/dev/null"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            started = process.stdout.readline()
            if "listening on" not in started:
                fail("the collector did not start: %r %s" % (started, process.stderr.read()))
            port = int(started.rstrip().rstrip("/").rsplit(":", 1)[1])
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)

            def request(method, path, body=None):
                headers = {"Content-Type": "application/json"} if body is not None else {}
                connection.request(method, path, body=body, headers=headers)
                answer = connection.getresponse()
                return answer.status, answer.headers, answer.read()

            sent = {}  # id: the model as sent
            for i in range(RUNS):
                model = "%s #%d" % (MODELS[i % len(MODELS)], i)
                suite["system"]["processor"]["model_name"] = model
                for test in suite["tests"]:
                    test["cpu"] = model
                status, _, body = request("POST", "/api/runs", json.dumps(suite).encode())
                if status != 201:
                    fail("run %d answered %d: %s" % (i, status, body[:200]))
                sent[json.loads(body)["id"]] = model

            status, headers, body = request("GET", "/api/runs?format=csv")
            if status != 200 or not headers["Content-Type"].startswith("text/csv"):
                fail("the export answered %d %s" % (status, headers["Content-Type"]))
            if 'filename="runs.csv"' not in headers.get("Content-Disposition", ""):
                fail("the export is named " + repr(headers.get("Content-Disposition")))
            rows = list(csv.DictReader(io.StringIO(body.decode("utf-8"), newline="")))
            if len(rows) != RUNS * lines:
                fail("the export holds %d rows, not %d" % (len(rows), RUNS * lines))
            order = []
            for row in rows:
                for column in TEXT_COLUMNS:
                    cell = row[column]
                    if cell.startswith(FORMULA_STARTS):
                        fail("the %s cell %r starts a formula" % (column, cell))
                for column in INTEGER_COLUMNS:
                    if not row[column].isdigit():
                        fail("the %s cell %r is not a bare number" % (column, row[column]))
                for column in FIGURE_COLUMNS:
                    float(row[column])
                run = int(row["run"])
                if as_written(row["processor"]) != sent[run]:
                    fail("run %d's model reads %r, sent as %r" % (run, row["processor"], sent[run]))
                if sent[run].startswith(FORMULA_STARTS) != (row["processor"][:1] == "'"):
                    fail("run %d's model %r is quoted as %r" % (run, sent[run], row["processor"]))
                if not order or order[-1] != run:
                    order.append(run)
            if order != sorted(sent, reverse=True):
                fail("the export does not give every run once, newest first")

            status, headers, body = request("GET", "/api/runs?format=csv&page=2")
            paged = list(csv.DictReader(io.StringIO(body.decode("utf-8"), newline="")))
            if status != 200 or len(paged) != PAGE * lines:
                fail("page 2 answered %d with %d rows" % (status, len(paged)))
            if sorted({int(row["run"]) for row in paged}, reverse=True) != order[PAGE:2 * PAGE]:
                fail("page 2 does not hold the 51st to 100th runs")
            connection.close()
        finally:
            process.terminate()
            process.wait(timeout=TIMEOUT)
    print("csv_export: %d runs, %d rows read back, every formula cell quoted" % (RUNS, len(rows)))


if __name__ == "__main__":
    main()
