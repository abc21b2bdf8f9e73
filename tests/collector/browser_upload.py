#!/usr/bin/env python3
"""The collector's pages in Debian's chromium, headless, driven over its DevTools pipe.

browser_upload.py COLLECTOR RESULT_TXT ARTEFACT_DIR

Starts the collector on a free loopback port with an SQLite file of its own and SEEDED other
machines' reports sent through the API, fills in the five
fields of RESULT_TXT (the report the application writes) as a user would, uploads it through the
form's file picker, checks that the browser lands on the report's page and what it shows, then
sends a second report by drag and drop. Screenshots of both pages go to ARTEFACT_DIR.
"""

import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import TIMEOUT, DevTools, fail_with  # noqa: E402


def fail(message):
    fail_with("browser_upload", message)


def filled_in(report_text, fields):
    lines = report_text.split("\n")
    for i, value in enumerate(fields):
        lines[i] += value
    return "\n".join(lines)


SEEDED = 60


def seed(base, written):
    """Reports of other machines around this one's figures, so the charts have a spread to show."""
    import urllib.request
    lines = written.split("\n")
    averages = [float(lines[13 + 2 * i].split("=", 1)[1]) for i in range(6)]
    draw = random.Random(7)
    for n in range(SEEDED):
        scale = draw.lognormvariate(0, 0.45)
        text = list(lines)
        for i, average in enumerate(averages):
            text[13 + 2 * i] = "Average=%.2f" % (average * scale * draw.uniform(0.9, 1.1))
        text[0] += "machine %d" % (n + 1)
        request = urllib.request.Request(base + "/api/reports", data="\n".join(text).encode(),
                                         headers={"Content-Type": "text/plain"}, method="POST")
        with urllib.request.urlopen(request, timeout=TIMEOUT) as answer:
            if answer.status != 201:
                fail("seeding: status %d" % answer.status)


def main():
    if len(sys.argv) != 4:
        fail("usage: browser_upload.py COLLECTOR RESULT_TXT ARTEFACT_DIR")
    collector, result_txt, artefacts = sys.argv[1:]
    chromium = shutil.which("chromium") or fail("no chromium on the PATH")
    os.makedirs(artefacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="collector-browser-")
    server = None
    browser = None
    try:
        # More reports are seeded than one client may send; the access log goes to a file.
        server = subprocess.Popen([collector, "--listen", "127.0.0.1:0", "--db", "sqlite:" + work + "/results.sqlite",
                                   "--reports-per-minute", "0", "--access-log", work + "/access.log"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = server.stdout.readline()
        if "listening on " not in line:
            fail("the collector did not start: " + line + server.stderr.read())
        base = line.split("listening on ", 1)[1].strip().rstrip("/")

        with open(result_txt, encoding="utf-8") as f:
            written = f.read()
        report_path = os.path.join(work, "result.txt")
        with open(report_path, "w", encoding="utf-8") as f:
            f.write(filled_in(written, ["Ryzen 7 7700", "3.8", "AMD X670E", "DDR5-6000 CL30", "Debian 12 (bookworm)"]))

        seed(base, written)
        browser = DevTools(chromium, os.path.join(work, "profile"))
        browser.attach_page()

        # The file picker and the Send button.
        browser.call("Page.navigate", url=base + "/")
        browser.wait_event("Page.loadEventFired")
        root = browser.call("DOM.getDocument")["root"]["nodeId"]
        picker = browser.call("DOM.querySelector", nodeId=root, selector="#upload input[type=file]")["nodeId"]
        if not picker:
            fail("the overview has no file picker")
        browser.call("DOM.setFileInputFiles", files=[report_path], nodeId=picker)
        browser.evaluate("document.querySelector('#upload button[type=submit]').click()")
        browser.wait_event("Page.loadEventFired")
        uploaded = "/reports/%d" % (SEEDED + 1)
        if browser.evaluate("location.pathname") != uploaded:
            fail("the upload did not lead to " + uploaded + " but to " + browser.evaluate("location.href"))
        text = browser.evaluate("document.body.innerText")
        for shown in ["Report %d" % (SEEDED + 1), "Ryzen 7 7700", "DDR5-6000 CL30", "Debian 12 (bookworm)", "INTmark (writing)",
                      "FLOATmem", "percentile rank", "(Morvath)", "(Pellinor)", "(Tandry)", "This machine"]:
            if shown not in text:
                fail("the report's page does not show " + repr(shown))
        if browser.evaluate("document.querySelectorAll('svg.distribution').length") != 6:
            fail("the report's page does not hold six distribution charts")
        browser.screenshot(os.path.join(artefacts, "collector-report.png"))

        # Drag and drop, with a field that would run a script if it were not escaped.
        browser.call("Page.navigate", url=base + "/")
        browser.wait_event("Page.loadEventFired")
        hostile = filled_in(written, ["<img src=x onerror=\"document.title='run'\">Pentium 4", "2.8", "i875P",
                                      "DDR 400", "Windows XP"])
        browser.evaluate("""(() => {
            const data = new DataTransfer();
            data.items.add(new File([%s], "result.txt", {type: "text/plain"}));
            const drop = document.getElementById("drop");
            for (const type of ["dragenter", "dragover", "drop"])
              drop.dispatchEvent(new DragEvent(type, {dataTransfer: data, bubbles: true, cancelable: true}));
        })()""" % json.dumps(hostile))
        browser.wait_event("Page.loadEventFired")
        dropped = "/reports/%d" % (SEEDED + 2)
        if browser.evaluate("location.pathname") != dropped:
            fail("the dropped file did not lead to " + dropped + " but to " + browser.evaluate("location.href"))
        if browser.evaluate("document.title") == "run" or browser.evaluate("document.querySelectorAll('img').length"):
            fail("a field of the report became markup")
        if "<img src=x onerror=" not in browser.evaluate("document.body.innerText"):
            fail("the hostile field is not shown as text")

        browser.call("Page.navigate", url=base + "/")
        browser.wait_event("Page.loadEventFired")
        if "%d reports" % (SEEDED + 2) not in browser.evaluate("document.body.innerText"):
            fail("the overview does not count every report")
        browser.screenshot(os.path.join(artefacts, "collector-overview.png"))

        browser.expect_nothing_refused()
        print("browser_upload: uploaded by picker and by drop; screenshots in " + artefacts)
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
