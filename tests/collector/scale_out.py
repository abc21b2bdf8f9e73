#!/usr/bin/env python3
"""Three collectors on one PostgreSQL behind Debian's HAProxy, with the configuration the package
ships: one of them killed with kill -9 and started again while 8 clients send reports through the
proxy, every report answered 201 is stored, once, under the id it was answered with. Then a page
read through the proxy is still served from its cache once every collector is stopped.

scale_out.py COLLECTOR RESULT_TXT HAPROXY_CFG   (run by with_postgresql.sh, which names the cluster)
"""

import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

CLIENTS = 8
EACH = 60  # reports per client
TIMEOUT = 20


def fail(message):
    print("scale_out: " + message, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def psql(url, sql):
    return subprocess.run(["psql", "-X", "-q", "-At", url, "-c", sql], check=True, capture_output=True,
                          text=True, timeout=TIMEOUT).stdout


def start_collector(collector, port, db):
    # Eight clients send more than one may; the proxy is the only peer, so its X-Forwarded-For is believed.
    process = subprocess.Popen([collector, "--listen", "127.0.0.1:%d" % port, "--db", db, "--reports-per-minute", "0",
                                "--trusted-proxy", "127.0.0.1", "--access-log", os.devnull],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    if "listening on" not in line:
        fail("a collector did not start on port %d: %r" % (port, line))
    return process


def wait_for_port(port, deadline):
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    fail("nothing listens on port %d" % port)


def report_text(template, name):
    lines = template.split("\n")
    lines[0] += name  # the Processor line: one of a kind, so each report is found again by it
    return "\n".join(lines).encode()


def get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
    try:
        connection.request("GET", path)
        answer = connection.getresponse()
        return answer.status, answer.headers, answer.read()
    finally:
        connection.close()


def cache_outlives_collectors(collectors, front, ids):
    """A page read through the proxy is served from its cache, within its max-age, with every
    collector stopped; a page never read is not, and neither are POSTs."""
    cached, never_read = "/reports/%d" % ids[0], "/reports/%d" % ids[-1]
    status, headers, page = get(front, cached)
    if status != 200 or "public" not in headers.get("Cache-Control", ""):
        fail("%s through the proxy: %s %s" % (cached, status, headers.get("Cache-Control")))
    for c in collectors:
        c.terminate()
    for c in collectors:
        c.wait(timeout=TIMEOUT)
    status, headers, again = get(front, cached)
    if status != 200 or again != page:
        fail("%s with every collector stopped: %s, %s the page served before" %
             (cached, status, "not" if again != page else "as"))
    if get(front, never_read)[0] != 503:
        fail("%s, never read, answered with every collector stopped" % never_read)
    print("scale_out: %s served from the cache with every collector stopped (Age %s)" % (cached, headers.get("Age")))


def main():
    collector, result_txt, proxy_config = sys.argv[1:4]
    server = os.environ.get("COLLECTOR_TEST_POSTGRESQL")
    if not server:
        fail("run by with_postgresql.sh")
    haproxy = shutil.which("haproxy") or "/usr/sbin/haproxy"
    with open(result_txt, encoding="utf-8") as f:
        template = f.read()
    psql(server + "/postgres", "CREATE DATABASE scale_out")
    db = server + "/scale_out"

    ports = [free_port() for _ in range(3)]
    front = free_port()
    collectors = [start_collector(collector, port, db) for port in ports]
    settings = dict(os.environ, KORVANIS_PROXY_LISTEN="127.0.0.1:%d" % front, KORVANIS_PROXY_CHECK_INTERVAL="100ms")
    for i, port in enumerate(ports):
        settings["KORVANIS_COLLECTOR_%d" % (i + 1)] = "127.0.0.1:%d" % port
    proxy = subprocess.Popen([haproxy, "-db", "-f", proxy_config], env=settings, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    try:
        wait_for_port(front, time.monotonic() + TIMEOUT)
        acknowledged = {}  # id -> the report's name
        duplicates = []
        others = []
        lock = threading.Lock()
        progress = [0]

        def client(number):
            connection = http.client.HTTPConnection("127.0.0.1", front, timeout=TIMEOUT)
            for i in range(EACH):
                name = "scale-out client %d report %d" % (number, i)
                try:
                    connection.request("POST", "/api/reports", report_text(template, name),
                                       {"Content-Type": "text/plain"})
                    answer = connection.getresponse()
                    body = answer.read()
                    status = answer.status
                except (OSError, http.client.HTTPException) as e:
                    connection.close()
                    connection = http.client.HTTPConnection("127.0.0.1", front, timeout=TIMEOUT)
                    status, body = type(e).__name__, b""
                with lock:
                    progress[0] += 1
                    if status == 201:
                        id = json.loads(body)["id"]
                        if id in acknowledged:
                            duplicates.append(id)
                        acknowledged[id] = name
                    else:
                        others.append(status)
                time.sleep(0.01)
            connection.close()

        threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
        for t in threads:
            t.start()
        # A third of the way in, one collector dies at once; it is back a second later.
        while progress[0] < CLIENTS * EACH // 3:
            time.sleep(0.01)
        collectors[1].send_signal(signal.SIGKILL)
        collectors[1].wait()
        killed_at = progress[0]
        time.sleep(1)
        collectors[1] = start_collector(collector, ports[1], db)
        for t in threads:
            t.join(TIMEOUT * EACH)
        if any(t.is_alive() for t in threads):
            fail("a client hangs")

        stored = {}
        for line in psql(db, "SELECT id, processor FROM reports").splitlines():
            id, processor = line.split("|", 1)
            stored.setdefault(processor, []).append(int(id))
        lost = [(id, name) for id, name in acknowledged.items() if stored.get(name) != [id]]
        twice = [name for name, ids in stored.items() if len(ids) > 1]
        print("scale_out: %d reports sent, %d answered 201, %d otherwise %s, %d stored; collector 1 killed after %d"
              % (CLIENTS * EACH, len(acknowledged), len(others), sorted(set(map(str, others))),
                 sum(len(ids) for ids in stored.values()), killed_at))
        if duplicates:
            fail("ids answered twice: %s" % duplicates[:10])
        if lost:
            fail("answered 201 but not stored once under that id: %s" % lost[:10])
        if twice:
            fail("stored more than once: %s" % twice[:10])
        # Each failure is a request that was in flight on the collector that died.
        if len(others) > CLIENTS:
            fail("more refusals than requests in flight when the collector died: %s" % others)
        # The restarted collector takes its share again.
        check = http.client.HTTPConnection("127.0.0.1", ports[1], timeout=TIMEOUT)
        check.request("GET", "/api/stats")
        if check.getresponse().status != 200:
            fail("the restarted collector does not answer")
        check.close()
        cache_outlives_collectors(collectors, front, sorted(acknowledged))
    finally:
        proxy.terminate()
        proxy.wait(timeout=TIMEOUT)
        for c in collectors:
            if c.poll() is None:
                c.terminate()
                c.wait(timeout=TIMEOUT)


main()
