#!/usr/bin/env python3
"""Answer times of the server while idle and trickling connections are open.

Starts the server program on a free loopback port with temporary data and
credential folders, times GET /healthCheck on a fresh connection each time,
first alone, then while IDLE connections that send nothing and TRICKLING
connections that send one header byte every 200 ms are held open.

  bench/idle_connections.py BUILD/mirel-server [idle=32] [trickling=32] [requests=40]
"""
import http.client
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(binary, root, port):
    key_file = os.path.join(root, "appkey")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"))
    env.pop("MIREL_LOG", None)
    proc = subprocess.Popen(
        [binary, "--data-dir", os.path.join(root, "data"), "--port", str(port), "--app-key-file", key_file],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(2000):
        if os.path.exists(key_file) and os.path.getsize(key_file) == 64:
            key = open(key_file).read()
            try:
                timed_requests(port, key, 1)  # the store is open: timing starts from here
                return proc, key
            except OSError:
                pass
        time.sleep(0.01)
    proc.kill()
    sys.exit("the server did not start")


def timed_requests(port, key, count):
    times = []
    for _ in range(count):
        start = time.perf_counter()
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        conn.request("GET", "/healthCheck", headers={"x-app-key": key})
        response = conn.getresponse()
        response.read()
        conn.close()
        if response.status != 200:
            sys.exit(f"unexpected status {response.status}")
        times.append((time.perf_counter() - start) * 1000)
    return times


def report(label, times):
    times = sorted(times)
    print(f"{label:<44} median {statistics.median(times):8.2f} ms  max {times[-1]:8.2f} ms  (n={len(times)})")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    idle_count = int(sys.argv[2]) if len(sys.argv) > 2 else 32
    trickle_count = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    requests = int(sys.argv[4]) if len(sys.argv) > 4 else 40
    with tempfile.TemporaryDirectory(prefix="idle-bench-") as root:
        port = free_port()
        proc, key = start_server(binary, root, port)
        try:
            report("alone", timed_requests(port, key, requests))
            idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(idle_count)]
            trickling = [socket.create_connection(("127.0.0.1", port)) for _ in range(trickle_count)]
            for s in trickling:
                s.sendall(b"GET /healthCheck HTTP/1.1\r\n")
            stop = threading.Event()

            def trickle():
                while not stop.is_set():
                    for s in trickling:
                        try:
                            s.sendall(b"x")
                        except OSError:
                            pass
                    time.sleep(0.2)

            thread = threading.Thread(target=trickle)
            thread.start()
            time.sleep(0.3)
            report(f"with {idle_count} idle and {trickle_count} trickling", timed_requests(port, key, requests))
            stop.set()
            thread.join()
            for s in idle + trickling:
                s.close()
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait()


if __name__ == "__main__":
    main()
