#!/usr/bin/env python3
"""Times the web page's API as a browser uses it: calls on one kept
connection, and a call made while many idle connections are held open.

    ddhost ui --listen 127.0.0.1:0      # the simulated transmitter; prints its address
    python3 bench/ui_latency.py http://127.0.0.1:PORT/?token=TOKEN

Prints the median and the 99th percentile of each endpoint's time on one kept
connection; write-to-shown: a write of EMPTY CALIBRATION through the API
until the menu the page shows carries the value the device took, as the
page does it (POST /api/write, then GET /api/menu?name=CALIBRATION, on the
kept connection); and the time of /api/info on a new connection while 50
(or --idle) connections sit open without sending anything.
"""
import argparse
import http.client
import json
import socket
import statistics
import time
import urllib.parse


def percentile(times, fraction):
    ordered = sorted(times)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def call(connection, headers, method, path, body):
    sent = dict(headers)
    data = None
    if body is not None:
        sent["Content-Type"] = "application/json"
        data = json.dumps(body)
    connection.request(method, path, body=data, headers=sent)
    answer = connection.getresponse()
    text = answer.read()
    if answer.status != 200:
        raise SystemExit(f"{method} {path}: {answer.status} {text[:200]!r}")
    return json.loads(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address", help="the address ddhost ui printed")
    parser.add_argument("--calls", type=int, default=500)
    parser.add_argument("--idle", type=int, default=50)
    parser.add_argument("--writes", type=int, default=100)
    args = parser.parse_args()
    url = urllib.parse.urlsplit(args.address)
    token = urllib.parse.parse_qs(url.query)["token"][0]
    headers = {"X-Token": token, "X-Window": "bench"}

    kept = http.client.HTTPConnection(url.hostname, url.port)
    calls = [("GET", "/api/info", None), ("GET", "/api/menu?name=root_menu", None),
             ("GET", "/api/status", None),
             ("POST", "/api/write", {"variable": "empty_value", "value": "12.5"})]
    for method, path, body in calls:
        times = []
        for _ in range(args.calls):
            sent = dict(headers)
            data = None
            if body is not None:
                sent["Content-Type"] = "application/json"
                data = json.dumps(body)
            start = time.perf_counter()
            kept.request(method, path, body=data, headers=sent)
            answer = kept.getresponse()
            answer.read()
            times.append((time.perf_counter() - start) * 1000)
            if answer.status != 200:
                raise SystemExit(f"{method} {path}: {answer.status}")
        print(f"kept connection {method} {path}: median {statistics.median(times):.2f} ms, "
              f"p99 {percentile(times, 0.99):.2f} ms ({len(times)} calls)")

    # Write-to-shown: the write answers once the device took the value (or
    # refused it); the page then asks for the menu again and shows it.
    times = []
    for i in range(args.writes):
        value = "%.2f" % (10 + (i % 2))  # alternating, so that every write changes the value
        start = time.perf_counter()
        written = call(kept, headers, "POST", "/api/write", {"variable": "empty_value", "value": value})
        if written["job"]["result"] != "written":
            raise SystemExit(f"write {value}: {written['job']}")
        menu = call(kept, headers, "GET", "/api/menu?name=CALIBRATION", None)
        shown = next(e["value"] for e in menu["entries"] if e.get("name") == "empty_value")
        times.append((time.perf_counter() - start) * 1000)
        if not shown.startswith(value):
            raise SystemExit(f"write {value}: the menu shows {shown}")
    print(f"write-to-shown (POST /api/write, GET /api/menu): median {statistics.median(times):.2f} ms, "
          f"p99 {percentile(times, 0.99):.2f} ms ({len(times)} writes)")

    idle = [socket.create_connection((url.hostname, url.port)) for _ in range(args.idle)]
    time.sleep(0.2)  # every idle connection accepted and waiting
    times = []
    for _ in range(20):
        start = time.perf_counter()
        fresh = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        fresh.request("GET", "/api/info", headers=headers)
        fresh.getresponse().read()
        fresh.close()
        times.append((time.perf_counter() - start) * 1000)
    print(f"with {args.idle} idle connections held, /api/info on a new connection: "
          f"median {statistics.median(times):.2f} ms, slowest {max(times):.2f} ms")
    for connection in idle:
        connection.close()


if __name__ == "__main__":
    main()
