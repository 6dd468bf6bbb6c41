#!/usr/bin/env python3
"""The write-ahead log while backups are asked, from outside the server.

Runs the server program on a copy of a shop folder (one that
`mirel-bench log_bound PRODUCTS ORDERS 0 0 FOLDER` built: data and config
under one root), unlocks it, waits for its start-up backup, then asks
POST /local/backup in one of these ways while the -wal's size is read
every 200 ms:
  seq N          N backups back to back from one client;
  at-once K N    K clients, N backups each, all at once;
  shapes S K     K clients for S seconds, each request of a shape drawn at
                 random: an empty, a broken, a large (100 KB) or a JSON
                 array body, a query string, no token, a connection closed
                 before the body ends, after the request, before the
                 headers end, a chunked body, an absurd content-length.
With SELLERS=n in the environment, n clients sell five-line sales back to
back meanwhile. Prints the log's largest size, its size 3 s after, the
frames appended to the log's current generation (from its frame headers),
the backups made and the stop's time. The copy goes and the folder given is
left as it was.

  bench/backup_log_watch.py BUILD/mirel-server FOLDER seq 5
  bench/backup_log_watch.py BUILD/mirel-server FOLDER at-once 8 3
  SELLERS=1 bench/backup_log_watch.py BUILD/mirel-server FOLDER at-once 8 3
"""
import hashlib
import http.client
import json
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

KEYS = "config/vn.mirel.offline/credentials/mirel-offline-db"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def key_entry(root):
    db = os.path.join(os.path.realpath(os.path.join(root, "data")), "mirel.db")
    return os.path.join(root, KEYS, hashlib.sha256(db.encode()).hexdigest())


def copy_shop(source, target):
    """The shop folder copied, its database key filed under the copy's path."""
    shutil.copytree(source, target)
    for leftover in ("mirel-backups", "mirel-exports"):
        shutil.rmtree(os.path.join(target, "data", leftover), ignore_errors=True)
    db = os.path.join(os.path.realpath(os.path.join(source, "data")), "mirel.db")
    os.rename(os.path.join(target, KEYS, hashlib.sha256(db.encode()).hexdigest()), key_entry(target))


class Server:
    def __init__(self, binary, root):
        self.binary, self.root, self.port = binary, root, free_port()

    def start(self):
        key_file = os.path.join(self.root, "appkey")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        env.pop("MIREL_LOG", None)
        self.out = open(os.path.join(self.root, "stdout"), "w")
        self.proc = subprocess.Popen([self.binary, "--data-dir", os.path.join(self.root, "data"), "--port",
                                      str(self.port), "--app-key-file", key_file],
                                     stdout=self.out, stderr=subprocess.DEVNULL, env=env)
        until = time.time() + 120
        while time.time() < until:
            if os.path.exists(key_file) and open(key_file).read().strip():
                self.key = open(key_file).read().strip()
                try:
                    if self.request("GET", "/local/status")[0] == 200:
                        return
                except OSError:
                    pass
            time.sleep(0.02)
        sys.exit("the server did not answer")

    def stop(self):
        at = time.time()
        self.proc.terminate()
        self.proc.wait()
        return time.time() - at

    def request(self, method, path, body=None, token=None, content_type="application/json"):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=900)
        headers = {"x-app-key": self.key, "content-type": content_type}
        if token:
            headers["token"] = token
        c.request(method, path, body=body, headers=headers)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data

    def wait_for_startup_backup(self):
        until = time.time() + 600
        while time.time() < until and "Đã sao lưu tự động" not in open(os.path.join(self.root, "stdout")).read():
            time.sleep(0.05)

    @property
    def log(self):
        return os.path.join(self.root, "data", "mirel.db-wal")


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def log_generation(path):
    """The salts of the log's current generation and its frames."""
    try:
        with open(path, "rb") as f:
            header = f.read(32)
            if len(header) < 32:
                return None, 0
            frame = 24 + struct.unpack(">I", header[8:12])[0]
            frames = 0
            while True:
                f.seek(32 + frames * frame)
                head = f.read(24)
                if len(head) < 24 or head[8:16] != header[16:24]:
                    return header[16:24], frames
                frames += 1
    except OSError:
        return None, 0


def sale_body(n, products=20000, lines=5):
    items, total = [], 0
    for i in range(lines):
        quantity, price = 1 + i % 3, 5000 + 100 * i
        total += quantity * price
        items.append({"productId": "product-%d" % ((n * 7919 + i * 997) % products), "quantity": quantity,
                      "price": price, "priceReal": price, "productAmount": quantity * price})
    net = total - 5000
    return json.dumps({"enableWholeSalePrice": False, "enableDelivery": False, "contactId": "customer-%d" % (n % 2000),
                       "discountType": "$", "discountValue": 0, "promotionId": "camp-1", "moneyPromotion": 5000,
                       "moneyDiscount": 0, "productAmount": total, "netAmount": net,
                       "time": "2025-01-01T08:00:00.000Z", "transportFee": 0, "moneyPay": net,
                       "moneyFromCustomer": net, "typeOfMoneyId": "cash", "note": "x", "SellLines": items})


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    binary, source, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    numbers = [int(a) for a in sys.argv[4:]]
    work = tempfile.mkdtemp(prefix="backup-log-watch-")
    root = os.path.join(work, "shop")
    copy_shop(source, root)
    server = Server(binary, root)
    server.start()
    status, data = server.request("POST", "/local/unlock", json.dumps({"pin": "1234"}))
    token = json.loads(data)["token"]
    server.wait_for_startup_backup()
    time.sleep(3)  # the start's planner statistics
    exports = os.path.join(root, "data", "mirel-exports")
    counts = {"backups": 0, "refused": 0, "sales": 0}
    lock = threading.Lock()

    def backup(path="/local/backup", body=b"{}", use_token=True):
        status, data = server.request("POST", path, body, token if use_token else None)
        try:
            made = json.loads(data)
        except ValueError:
            made = None
        with lock:
            if isinstance(made, dict) and made.get("error") is None and "fileName" in made:
                counts["backups"] += 1
            else:
                counts["refused"] += 1

    def raw(data, wait_for_answer):
        with socket.create_connection(("127.0.0.1", server.port), timeout=900) as c:
            try:
                c.sendall(data)
                while wait_for_answer and c.recv(65536):
                    pass
            except OSError:
                pass

    def any_shape():
        head = ("POST /local/backup HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nx-app-key: %s\r\n"
                "token: %s\r\n"
                % (server.key, token)).encode()
        shapes = [
            lambda: backup(body=b""),
            lambda: backup(body=b"{\"fileName\": "),
            lambda: backup(body=json.dumps({"x": "y" * 100000}).encode()),
            lambda: backup(body=b"[1, 2, 3]"),
            lambda: backup(path="/local/backup?x=1&k=%ZZ"),
            lambda: backup(use_token=False),
            lambda: raw(head + b"content-length: 100000\r\n\r\n{\"a\":", False),
            lambda: raw(head + b"content-length: 2\r\n\r\n{}", False),
            lambda: raw(head[:40], False),
            lambda: raw(head + b"transfer-encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", True),
            lambda: raw(head + b"content-length: 999999999999\r\n\r\n{}", False),
        ]
        random.choice(shapes)()

    selling = True

    def seller(first):
        n = first
        while selling:
            status, data = server.request("POST", "/sellOrder/create", sale_body(n), token)
            n += 1
            if status == 200 and json.loads(data).get("error") is None:
                with lock:
                    counts["sales"] += 1

    largest, watching = [0], True

    def watch():
        while watching:
            largest[0] = max(largest[0], size_of(server.log))
            # The files of the backups whose answers no client read.
            for name in os.listdir(exports) if os.path.isdir(exports) else []:
                if name.startswith("mirel-backup-") and name.endswith(".mirel"):
                    try:
                        os.remove(os.path.join(exports, name))
                    except OSError:
                        pass
            time.sleep(0.2)

    salt_before, frames_before = log_generation(server.log)
    watcher = threading.Thread(target=watch)
    watcher.start()
    sellers = [threading.Thread(target=seller, args=(80000000 + 1000000 * i,))
               for i in range(int(os.environ.get("SELLERS", "0")))]
    for t in sellers:
        t.start()
    at = time.time()
    if mode == "seq":
        for _ in range(numbers[0]):
            backup()
    elif mode in ("at-once", "shapes"):
        clients = numbers[1] if mode == "shapes" else numbers[0]
        until = time.time() + numbers[0]

        def client():
            if mode == "at-once":
                for _ in range(numbers[1]):
                    backup()
            while mode == "shapes" and time.time() < until:
                any_shape()
        threads = [threading.Thread(target=client) for _ in range(clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    else:
        sys.exit(__doc__)
    seconds = time.time() - at
    selling = False
    for t in sellers:
        t.join()
    salt_after, frames_after = log_generation(server.log)
    time.sleep(3)
    watching = False
    watcher.join()
    after = size_of(server.log)
    stop = server.stop()
    appended = frames_after - frames_before if salt_after == salt_before else "%d (a new generation)" % frames_after
    print("%s %s: %.0f s, %d backups, %d refused, %d sales; log largest %.1f MB, %.1f MB 3 s after; frames "
          "appended %s; stop %.2f s leaving %.1f MB of log"
          % (mode, " ".join(map(str, numbers)), seconds, counts["backups"], counts["refused"], counts["sales"],
             largest[0] / 1048576, after / 1048576, appended, stop, size_of(server.log) / 1048576))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
