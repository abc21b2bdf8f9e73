#!/usr/bin/env python3
"""The run pages in Debian's chromium, headless, and the downloads read back as a user's tools read them.

browser_runs.py COLLECTOR KORVANIS ARTEFACT_DIR

Starts the collector on a free loopback port with an SQLite file of its own, sends it the real
korvanis's suite and two other machines' runs made from it, then opens the run, compare, processor
and search pages: what each shows, that no text of a document became markup, that the browser
refused nothing. Screenshots go to ARTEFACT_DIR. The CSV download is read back with Python's csv,
the JSON one with json.
"""

import csv
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import TIMEOUT, DevTools, fail_with  # noqa: E402

HOSTILE = "<img src=x onerror=\"document.title='run'\">Pentium 4"


def fail(message):
    fail_with("browser_runs", message)


def send(base, document):
    request = urllib.request.Request(base + "/api/runs", data=json.dumps(document).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=TIMEOUT) as answer:
        if answer.status != 201:
            fail("sending a run: status %d" % answer.status)
        return json.load(answer)["id"]


def other_machine(suite, model, factor):
    """The same suite as another machine would have sent it: its own model, figures scaled."""
    other = json.loads(json.dumps(suite))
    other["system"]["processor"]["model_name"] = model
    for test in other["tests"]:
        test["cpu"] = model
        scale = 1 / factor if test["unit"]["name"] == "ns" else factor
        for line in test["lines"]:
            for key in ("best", "median", "worst"):
                line[key] = round(line[key] * scale, 2)
        if "average" in test:
            test["average"] = round(sum(line["best"] for line in test["lines"]) / len(test["lines"]), 2)
    return other


def fetch(url):
    with urllib.request.urlopen(url, timeout=TIMEOUT) as answer:
        return answer.headers.get("Content-Type"), answer.read().decode("utf-8")


def main():
    if len(sys.argv) != 4:
        fail("usage: browser_runs.py COLLECTOR KORVANIS ARTEFACT_DIR")
    collector, korvanis, artefacts = sys.argv[1:]
    chromium = shutil.which("chromium") or fail("no chromium on the PATH")
    os.makedirs(artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="collector-runs-")
    server = None
    browser = None
    try:
        made = subprocess.run([korvanis, "-b", "all", "-t2", "-g0.02", "-m32", "--json"], capture_output=True,
                              text=True, timeout=120)
        if made.returncode != 0:
            fail("korvanis failed: " + made.stderr)
        suite = json.loads(made.stdout)
        model = suite["system"]["processor"]["model_name"] or "unknown"

        server = subprocess.Popen([collector, "--listen", "127.0.0.1:0", "--db", "sqlite:" + work + "/runs.sqlite"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = server.stdout.readline()
        if "listening on " not in line:
            fail("the collector did not start: " + line + server.stderr.read())
        base = line.split("listening on ", 1)[1].strip().rstrip("/")

        first = send(base, suite)
        second = send(base, other_machine(suite, model, 1.25))
        third = send(base, other_machine(suite, HOSTILE, 0.6))

        browser = DevTools(chromium, os.path.join(work, "profile"))
        browser.attach_page()

        def shows(path, texts, svgs, screenshot, heat_maps=0):
            browser.navigate(base + path)
            text = browser.evaluate("document.body.innerText")
            for shown in texts:
                if shown not in text:
                    fail(path + " does not show " + repr(shown))
            drawn = browser.evaluate("document.querySelectorAll('svg.curve, svg.bars').length")
            if drawn != svgs:
                fail("%s draws %d charts, not %d" % (path, drawn, svgs))
            maps = browser.evaluate("document.querySelectorAll('svg.heat-map rect').length ? "
                                    "document.querySelectorAll('svg.heat-map').length : 0")
            if maps != heat_maps:
                fail("%s draws %d heat maps of CPU pairs, not %d" % (path, maps, heat_maps))
            if browser.evaluate("document.title") == "run" or browser.evaluate("document.querySelectorAll('img').length"):
                fail(path + ": a text of a document became markup")
            browser.screenshot(os.path.join(artefacts, screenshot))
            return text

        run = shows("/runs/%d" % first, ["Run %d" % first, model, "INTmark (writing)", "Load latency", "Mb/s", " ns",
                                         "faster than 1 of the 2 other runs on 2 threads with", "-g 0.02, -m 32",
                                         "Median of this processor", "Caches", "Memory described", "Core to core",
                                         "Core to core latency (median pair)"],
                    7, "collector-run.png", heat_maps=1)
        if "2 runs" not in run:
            fail("the run's page does not count the two runs of its processor")
        # The heat map's scale names its lowest and highest pair apart, even for two CPUs.
        if browser.evaluate("(() => { const [low, high] = [...document.querySelectorAll('svg.heat-map text')]"
                            ".slice(-2).map(t => t.getBoundingClientRect()); return low.right > high.left; })()"):
            fail("the heat map's lowest and highest pair are written over each other")
        if re.search(r"-m \d+, scalar kernels, \d+ threads", run):
            fail("the run's page gives test 10 a -g and -m, which it does not take")
        compared = shows("/compare?runs=%d,%d,%d" % (first, second, third),
                         ["3 runs side by side", "Run %d" % second, HOSTILE, "1.25\u00d7", "0.60\u00d7"], 7,
                         "collector-compare.png", heat_maps=3)
        if "unknown place" in compared:
            fail("the compare page places a figure that lived in no one place")
        shows("/cpus/" + urllib.parse.quote(model, safe=""), [model, "2 runs", "Median", "Middle half"], 0,
              "collector-processor.png")
        shows("/runs?cpu=" + urllib.parse.quote(HOSTILE[:8], safe="") + "&test=3", [HOSTILE, "Run %d" % third], 0,
              "collector-search.png")
        board = shows("/runs?sort=6.triad&threads=2", ["Triad (floating point)", "Ran with", "-g 0.02, -m 32"], 0,
                      "collector-leaderboard.png")
        if not board.index("Run %d" % second) < board.index("Run %d" % first) < board.index("Run %d" % third):
            fail("the leaderboard does not list the fastest Triad first")
        browser.expect_nothing_refused()

        kind, text = fetch(base + "/api/runs?format=csv")
        if not kind.startswith("text/csv"):
            fail("the CSV download is " + kind)
        rows = list(csv.DictReader(io.StringIO(text, newline="")))
        lines = sum(len(test["lines"]) for test in suite["tests"])
        if len(rows) != 3 * lines:
            fail("the CSV holds %d figures, not %d" % (len(rows), 3 * lines))
        hostile_rows = [r for r in rows if r["processor"] == HOSTILE]
        if len(hostile_rows) != lines:
            fail("the CSV does not give the hostile model back as it was sent")
        first_line = suite["tests"][0]["lines"][0]
        mine = next(r for r in rows if r["run"] == str(first) and r["test"] == "1" and r["line"] == first_line["label"])
        if mine["best"] != "%.2f" % first_line["best"] or mine["unit"] != "Mb/s" or mine["bytes"] != "1024":
            fail("the CSV's first figure reads " + repr(mine))
        if any(r["unit"] != "ns" for r in rows if r["test"] == "7"):
            fail("the latency figures are not in ns")
        kind, text = fetch(base + "/api/runs?cpu=" + urllib.parse.quote(model))
        listed = json.loads(text)
        if [r["id"] for r in listed["runs"]] != [second, first] or listed["runs"][1]["document"] != suite:
            fail("the JSON download does not give the runs back whole, newest first")
        print("browser_runs: run, compare, processor and search pages shown; CSV and JSON read back; screenshots in "
              + artefacts)
    finally:
        if browser:
            browser.close()
        if server:
            server.send_signal(signal.SIGTERM)
            try:
                if server.wait(timeout=10) != 0:
                    fail("the collector ended with status %d" % server.returncode)
            except subprocess.TimeoutExpired:
                server.kill()
                fail("the collector did not end on SIGTERM")
        shutil.rmtree(work, ignore_errors=True)


main()
