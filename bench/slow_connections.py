#!/usr/bin/env python3
"""Holds N idle or slow connections against a server on 127.0.0.1 and measures
how a fresh client fares meanwhile: PINGS sequential GET /api/ping requests,
each on a new connection, each allowed --timeout seconds.

  slow_connections.py PORT none|idle|slowloris N [--pings 100] [--gap 0.05]
                      [--interval 5] [--timeout 1]

idle: N connections that connect and send nothing.
slowloris: N connections that send one header byte every --interval seconds
and never finish their header; one that the server closes is opened again,
as a real client of that kind would.
Prints one line: mode, N, held, reopened, ok/pings, median and max latency
in milliseconds (over the answered pings). Loopback only; every loop is
bounded by its count or by the time the pings take.
"""

import argparse
import resource
import socket
import statistics
import threading
import time

HOST = "127.0.0.1"
PING = b"GET /api/ping HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n"
# What a slow client sends, byte by byte: a request line, then header lines
# that never end.
SLOW_PREFIX = b"GET /api/ping HTTP/1.1\r\nHost: bench\r\n"
SLOW_FILL = b"X-Slow: a\r\n"


def raise_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def connect(port, timeout=2.0):
    s = socket.create_connection((HOST, port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def slow_byte(position):
    if position < len(SLOW_PREFIX):
        return SLOW_PREFIX[position:position + 1]
    i = (position - len(SLOW_PREFIX)) % len(SLOW_FILL)
    return SLOW_FILL[i:i + 1]


class Holders:
    """The held connections; for slowloris, a thread that trickles bytes."""

    def __init__(self, port, mode, count, interval):
        self.port, self.mode, self.interval = port, mode, interval
        self.socks = []
        self.positions = []
        self.reopened = 0
        self.stop = threading.Event()
        for _ in range(count):
            self.socks.append(self.open_one())
            self.positions.append(1)
        self.thread = None
        if mode == "slowloris":
            self.thread = threading.Thread(target=self.trickle, daemon=True)
            self.thread.start()

    def open_one(self):
        s = connect(self.port)
        if self.mode == "slowloris":
            s.sendall(slow_byte(0))
        return s

    def trickle(self):
        while not self.stop.wait(self.interval):
            for i, s in enumerate(self.socks):
                if self.stop.is_set():
                    return
                try:
                    s.send(slow_byte(self.positions[i]))
                    self.positions[i] += 1
                except OSError:
                    s.close()
                    try:
                        self.socks[i] = self.open_one()
                        self.positions[i] = 1
                        self.reopened += 1
                    except OSError:
                        pass

    def still_open(self):
        """Connections the server has not closed (no end of stream waiting)."""
        n = 0
        for s in self.socks:
            try:
                s.setblocking(False)
                data = s.recv(1024)
                if data:
                    n += 1  # an answer: the server kept it
            except BlockingIOError:
                n += 1
            except OSError:
                pass
        return n

    def close(self):
        self.stop.set()
        if self.thread:
            self.thread.join(timeout=self.interval + 5)
        for s in self.socks:
            s.close()


def ping_once(port, timeout):
    """Seconds until the whole answer arrived, or None."""
    begin = time.monotonic()
    deadline = begin + timeout
    try:
        s = connect(port, timeout)
    except OSError:
        return None
    with s:
        try:
            s.sendall(PING)
            data = b""
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                s.settimeout(left)
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
        except OSError:
            return None
    if not data.startswith(b"HTTP/1.1 200") or not data.endswith(b"i am ok"):
        return None
    return time.monotonic() - begin


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("mode", choices=["none", "idle", "slowloris"])
    parser.add_argument("count", type=int)
    parser.add_argument("--pings", type=int, default=100)
    parser.add_argument("--gap", type=float, default=0.05)
    parser.add_argument("--interval", type=float, default=5.0)
    parser.add_argument("--timeout", type=float, default=1.0)
    parser.add_argument("--settle", type=float, default=1.0)
    args = parser.parse_args()
    raise_descriptor_limit()

    holders = Holders(args.port, args.mode, args.count if args.mode != "none" else 0,
                      args.interval)
    time.sleep(args.settle if args.mode != "none" else 0)
    latencies = []
    for _ in range(args.pings):
        t = ping_once(args.port, args.timeout)
        if t is not None:
            latencies.append(t * 1000)
        time.sleep(args.gap)
    held = holders.still_open()
    reopened = holders.reopened
    holders.close()

    median = statistics.median(latencies) if latencies else float("nan")
    worst = max(latencies) if latencies else float("nan")
    print(f"mode={args.mode} n={len(holders.socks)} held={held} reopened={reopened} "
          f"ok={len(latencies)}/{args.pings} median_ms={median:.2f} max_ms={worst:.2f}")


if __name__ == "__main__":
    main()
