#!/usr/bin/env python3
"""Memory of the web page's server over a long trend session: polls
/api/trend on one kept connection, as the page's trend does, and prints the
server's resident set and the transactions its commands hold at chosen
points.

    ddhost ui --listen 127.0.0.1:0      # prints its address and process id
    python3 bench/ui_trend_memory.py http://127.0.0.1:PORT/?token=TOKEN --pid PID

Each poll reads the trend menu's values from the device on the wire, so the
run also shows polls a second on this machine.
"""
import argparse
import http.client
import json
import time
import urllib.parse


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise SystemExit(f"no VmRSS for process {pid}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address", help="the address ddhost ui printed")
    parser.add_argument("--pid", type=int, required=True, help="ddhost ui's process id")
    parser.add_argument("--polls", type=int, default=10_000)
    args = parser.parse_args()
    url = urllib.parse.urlsplit(args.address)
    token = urllib.parse.parse_qs(url.query)["token"][0]
    headers = {"X-Token": token, "X-Window": "trend-memory"}
    connection = http.client.HTTPConnection(url.hostname, url.port)

    def poll():
        connection.request("GET", "/api/trend", headers=headers)
        answer = connection.getresponse()
        body = answer.read()
        if answer.status != 200:
            raise SystemExit(f"/api/trend: {answer.status} {body[:200]!r}")
        if not json.loads(body)["read"]:
            raise SystemExit("/api/trend answered without reading the device")

    marks = sorted({1, 100, 1_000, args.polls // 2, args.polls})
    start = time.perf_counter()
    done = 0
    for mark in marks:
        while done < mark:
            poll()
            done += 1
        elapsed = time.perf_counter() - start
        print(f"after {done:>6} polls: resident {resident_kb(args.pid):>7} kB "
              f"({done / elapsed:.0f} polls/s)", flush=True)


if __name__ == "__main__":
    main()
