#!/usr/bin/python3
"""The app's own connections past the connection cap, against floods of strangers.

Starts the server program on a free loopback port with temporary data and
config folders and its open-files limit set in the child alone (400, then
1024: caps of (limit - 64) / 2 = 168 and 480 connections), sets a shop up
with a product, a live session and an image, and for each cap runs, alone
and beside floods of MULTIPLIER times the cap keyless connections:

  idle     half connect and send nothing, half send a head begun and never
           ended; each is opened again when the server closes it
  trickle  POST /media/upload with the live session's token but no app key,
           Content-Length 10 MB, 16 KiB every 4 s (read, since the session
           is live), opened again when closed
  image    GET /media/<name> without the key on kept connections, asked again
           1 s after each answer, opened again when closed
  slow     GET /media/<a 4 MiB image> without the key with a 4 KiB receive
           window, its answer never read; each closed by the client after
           SLOW_LIFE s (a server close it cannot see) and opened again
  mixed    a share of each

Meanwhile the app's kept-alive connection (with the app key) asks
/healthCheck 35 times, idle 0.5 s between (a close or a broken pipe is a
failure; the connection is then opened again), 25 fresh keyed
/healthCheck requests and 25 sales (/sellOrder/create) are timed, and 4
backups are made (/local/backup, 2 s apart). Every
loop is bounded in count and time; reopening is paced at REOPENS a second.
The table gives per flood its connections, those it opened and those the
server closed (given way, or past their idle or head time), the images
answered, other answers the strangers got (none is expected: the tricklers'
bodies are read, the rest are closed unanswered), their connects that
failed, the server's most open files and sockets, and the goals.

  bench/cap_floods.py BUILD/mirel-server [multiplier=3] [reopens=1000] [kinds=idle,trickle,image,slow,mixed]

Exits 1 when a goal is not met: all 35 kept requests answered, all 25
health requests and 25 sales answered within 2 s, all 4 backups made, the
server's sockets within the cap (its listening one aside), and no "Too many
open files" in its log.
"""
import collections
import datetime
import http.client
import json
import os
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
LIMITS = (400, 1024)  # open-files limits giving caps of 168 and 480
KEPT_REQUESTS = 35
KEPT_IDLE = 0.5
FRESH_REQUESTS = 25
GOAL_SECONDS = 2.0
BODY_LENGTH = 10_000_000
BODY_STEP = 16 * 1024
BODY_EVERY = 4.0
IMAGE_EVERY = 1.0
BIG_IMAGE = 4 << 20
SLOW_WINDOW = 4096
SLOW_LIFE = 3.0
BACKUPS = 4
BACKUP_EVERY = 2.0
PHASE_LIMIT = 90.0  # no phase runs longer, whatever happens
MONEY_ID = "5be899f0-d00b-5992-8d6e-0f4da70c5d86"


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def parse_answer(buf):
    """(status, headers, length consumed) of the first whole answer in buf, else None."""
    end = buf.find(b"\r\n\r\n")
    if end < 0:
        return None
    lines = buf[:end].decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    at = end + 4
    if headers.get("transfer-encoding", "").lower() == "chunked":
        while True:
            line_end = buf.find(b"\r\n", at)
            if line_end < 0:
                return None
            size = int(buf[at:line_end].split(b";")[0], 16)
            at = line_end + 2 + size + 2
            if len(buf) < at:
                return None
            if size == 0:
                return status, headers, at
    length = int(headers.get("content-length", "0"))
    if len(buf) < at + length:
        return None
    return status, headers, at + length


def read_answer(sock, buf, deadline):
    """Reads one whole answer on a blocking socket: (status, headers, rest of buf)."""
    while True:
        parsed = parse_answer(buf)
        if parsed:
            status, headers, used = parsed
            return status, headers, buf[used:]
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        data = sock.recv(65536)
        if not data:
            raise ConnectionError("closed by the server")
        buf += data


def call(port, key, method, path, body=None, token=None, content_type="application/json", timeout=10):
    conn = http.client.HTTPConnection(HOST, port, timeout=timeout)
    try:
        headers = {"x-app-key": key}
        if token:
            headers["token"] = token
        if body is not None:
            headers["Content-Type"] = content_type
        conn.request(method, path, body=body, headers=headers)
        response = conn.getresponse()
        return response.status, response.read()
    finally:
        conn.close()


def start_server(binary, root, port, limit, log):
    key_file = os.path.join(root, "appkey")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"))
    env.pop("MIREL_LOG", None)

    def limit_files():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

    proc = subprocess.Popen(
        [binary, "--data-dir", os.path.join(root, "data"), "--port", str(port), "--app-key-file", key_file],
        env=env, stdout=subprocess.DEVNULL, stderr=log, preexec_fn=limit_files)
    for _ in range(3000):
        if proc.poll() is not None:
            sys.exit(f"the server ended at start ({proc.returncode})")
        if os.path.exists(key_file) and os.path.getsize(key_file) == 64:
            key = open(key_file).read()
            try:
                if call(port, key, "GET", "/healthCheck", timeout=2)[0] == 200:
                    return proc, key
            except OSError:
                pass
        time.sleep(0.01)
    proc.kill()
    proc.wait()
    sys.exit("the server did not start")


def set_shop_up(port, key):
    """A shop with one product, its live session, a small image and a large one:
    (token, sale body maker, image name, large image name)."""
    status, body = call(port, key, "POST", "/local/setup",
                        json.dumps({"shopName": "Tiệm Hoa", "pin": "1234"}).encode())
    setup = json.loads(body)
    token, shop = setup.get("token"), setup.get("shopId")
    if status != 200 or not token or not shop:
        sys.exit(f"setup failed: {status} {body[:200]!r}")
    group = {
        "productName": "Trà đào", "images": [], "categories": [], "description": None, "publicOnWeb": True,
        "productClassifies": [{"properties": [], "productUnits": [{
            "unitId": 0, "unit": "Ly", "unitBase": "Ly", "ratioToBaseUnit": 1, "type": 1, "skuCode": "TD01",
            "price": 15000, "pricePromotion": None, "priceWholesale": None, "barCode": None, "isTopping": False,
            "valueWarningInventory": 0, "noStoreNotSale": 0, "toppingIds": [], "ingredientIds": [],
            "ingredientQuantities": {}}]}]}
    status, body = call(port, key, "POST", "/product/createGroup", json.dumps(group).encode(), token)
    text = body.decode()
    marker = '"productId":"'
    if status != 200 or marker not in text:
        sys.exit(f"product create failed: {status} {text[:200]}")
    product = text.split(marker, 1)[1].split('"', 1)[0]

    def sale_body():
        return json.dumps({
            "contactId": shop, "time": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z"),
            "enableWholeSalePrice": False, "enableDelivery": False, "moneyPromotion": 0, "moneyDiscount": 0,
            "productAmount": 30000, "netAmount": 30000, "discountType": "$", "discountValue": 0, "transportFee": 0,
            "moneyPay": 30000, "moneyFromCustomer": 30000, "typeOfMoneyId": MONEY_ID,
            "SellLines": [{"productId": product, "quantity": 2, "price": 15000, "priceReal": 15000,
                           "productAmount": 30000}]}).encode()

    def upload(size):
        status, body = call(port, key, "POST", "/media/upload", b"\x89PNG\r\n\x1a\n" + bytes(size - 8), token,
                            "image/png", timeout=60)
        url = json.loads(body).get("url", "") if status == 200 else ""
        if "/media/" not in url:
            sys.exit(f"image upload failed: {status} {body[:200]!r}")
        return url.rsplit("/media/", 1)[1]

    return token, sale_body, upload(8192), upload(BIG_IMAGE)


class Stranger:
    """One flood connection and what it owes the server."""
    __slots__ = ("sock", "role", "opened", "next_send", "pending", "inbuf", "sent")

    def __init__(self, sock, role, now):
        self.sock, self.role, self.opened = sock, role, now
        self.next_send, self.pending, self.inbuf, self.sent = now, b"", b"", 0


class Flood:
    """COUNT keyless connections of one kind, held open and reopened, on a thread of their own."""

    def __init__(self, port, kind, count, token, image, big_image, reopens_per_second):
        self.port, self.kind, self.count = port, kind, count
        self.body_head = (f"POST /media/upload HTTP/1.1\r\nHost: x\r\nContent-Type: image/png\r\ntoken: {token}\r\n"
                          f"Content-Length: {BODY_LENGTH}\r\n\r\n").encode()
        self.image_ask = f"GET /media/{image} HTTP/1.1\r\nHost: x\r\n\r\n".encode()
        self.big_image_ask = f"GET /media/{big_image} HTTP/1.1\r\nHost: x\r\n\r\n".encode()
        self.rate = reopens_per_second
        self.most_opens = count * 60  # the bound on all connections one flood opens
        self.selector = selectors.DefaultSelector()
        self.live = {}
        self.owed = collections.deque()  # roles of the connections to open again
        self.opens = self.server_closes = self.connect_failures = self.images = self.other_answers = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def roles(self):
        cycle = {"idle": ["quiet", "head"], "trickle": ["body"], "image": ["image"], "slow": ["slow"],
                 "mixed": ["quiet", "head", "body", "body", "image", "image", "slow", "slow"]}[self.kind]
        return [cycle[i % len(cycle)] for i in range(self.count)]

    def open(self, role):
        if self.opens >= self.most_opens:
            return
        self.opens += 1
        try:
            sock = socket.socket()
            if role == "slow":
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SLOW_WINDOW)
            sock.settimeout(2)
            sock.connect((HOST, self.port))
            sock.setblocking(False)
        except OSError:
            sock.close()
            self.connect_failures += 1
            self.owed.append(role)
            return
        now = time.monotonic()
        s = Stranger(sock, role, now)
        if role == "head":
            s.pending = b"GET /healthCheck HTTP/1.1\r\n"
        elif role == "body":
            s.pending = self.body_head
        elif role == "slow":
            s.pending = self.big_image_ask
            s.next_send = now + SLOW_LIFE  # then closed and opened again
        self.live[sock.fileno()] = s
        if role != "slow":  # a slow reader reads nothing
            self.selector.register(sock, selectors.EVENT_READ, s)
        self.push(s)

    def push(self, s):
        """Sends what S owes as far as the socket takes it."""
        if not s.pending:
            return True
        try:
            sent = s.sock.send(s.pending)
            s.pending = s.pending[sent:]
            return True
        except BlockingIOError:
            return True
        except OSError:
            self.lost(s)
            return False

    def lost(self, s, by_server=True):
        if s.sock.fileno() in self.live:
            del self.live[s.sock.fileno()]
            if s.role != "slow":
                self.selector.unregister(s.sock)
            s.sock.close()
            self.server_closes += by_server
            self.owed.append(s.role)

    def readable(self, s):
        try:
            data = s.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.lost(s)
            return
        if s.role != "image":
            self.other_answers += 1  # a refusal before the close; the close comes next
            return
        s.inbuf += data
        while True:
            parsed = parse_answer(s.inbuf)
            if not parsed:
                break
            status, _, used = parsed
            s.inbuf = s.inbuf[used:]
            if status == 200:
                self.images += 1
            else:
                self.other_answers += 1
            s.next_send = time.monotonic() + IMAGE_EVERY

    def tick(self, now):
        for s in list(self.live.values()):
            if s.role == "body" and now >= s.next_send and s.sent < BODY_LENGTH - BODY_STEP:
                s.pending += b"x" * BODY_STEP
                s.sent += BODY_STEP
                s.next_send = now + BODY_EVERY
            elif s.role == "image" and now >= s.next_send and not s.inbuf:
                s.pending += self.image_ask
                s.next_send = now + 30  # until its answer
            elif s.role == "slow" and now >= s.next_send:
                self.lost(s, by_server=False)
                continue
            self.push(s)

    def run(self):
        for role in self.roles():
            if self.stop.is_set():
                break
            self.open(role)
        last, budget = time.monotonic(), 0.0
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                self.readable(key.data)
            now = time.monotonic()
            budget = min(self.rate * 0.2, budget + (now - last) * self.rate)
            last = now
            while self.owed and budget >= 1 and not self.stop.is_set():
                budget -= 1
                self.open(self.owed.popleft())
            self.tick(now)
        for s in self.live.values():
            s.sock.close()
        self.selector.close()

    def start(self):
        self.thread.start()

    def end(self):
        self.stop.set()
        self.thread.join(timeout=30)


def kept_connection(port, key, results):
    """The app's kept-alive connection: answered requests of KEPT_REQUESTS, and the times it broke."""
    ask = f"GET /healthCheck HTTP/1.1\r\nHost: x\r\nx-app-key: {key}\r\n\r\n".encode()
    sock, buf, answered, breaks = None, b"", 0, 0
    for _ in range(KEPT_REQUESTS):
        try:
            if sock is None:
                sock, buf = socket.create_connection((HOST, port), timeout=5), b""
            sock.sendall(ask)
            status, headers, buf = read_answer(sock, buf, time.monotonic() + 5)
            if status == 200:
                answered += 1
            if headers.get("connection", "").lower() == "close":
                raise ConnectionError("closed after its answer")
        except OSError:
            breaks += 1
            if sock:
                sock.close()
            sock = None
        time.sleep(KEPT_IDLE)
    if sock:
        sock.close()
    results["kept"], results["kept_breaks"] = answered, breaks


def backups(port, key, token, results):
    """BACKUPS backups, BACKUP_EVERY s apart: how many were made."""
    made = 0
    for _ in range(BACKUPS):
        try:
            status, body = call(port, key, "POST", "/local/backup", b"{}", token, timeout=30)
            made += status == 200 and json.loads(body).get("error") is None
        except (OSError, ValueError):
            pass
        time.sleep(BACKUP_EVERY)
    results["backups"] = made


def server_sockets(pid):
    n = 0
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                n += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
            except OSError:
                pass
    except OSError:
        pass
    return n


def fresh_requests(port, key, token, sale_body, results):
    """FRESH_REQUESTS keyed /healthCheck requests and sales, each on a fresh connection, timed."""
    health, sales = [], []
    for _ in range(FRESH_REQUESTS):
        for label, times in (("health", health), ("sale", sales)):
            start = time.perf_counter()
            try:
                if label == "health":
                    status, body = call(port, key, "GET", "/healthCheck")
                    good = status == 200
                else:
                    status, body = call(port, key, "POST", "/sellOrder/create", sale_body(), token)
                    good = status == 200 and json.loads(body).get("error") is None
            except (OSError, ValueError):
                good = False
            times.append((time.perf_counter() - start) if good else None)
        time.sleep(0.25)
    results["health"], results["sales"] = health, sales


def p99(times):
    done = sorted(t for t in times if t is not None)
    if not done:
        return float("nan")
    return done[min(len(done) - 1, int(0.99 * len(done) + 0.999) - 1)] * 1000


def server_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def phase(proc, port, key, token, sale_body, images, kind, count, reopens, cap):
    flood = None
    if kind != "alone":
        flood = Flood(port, kind, count, token, *images, reopens)
        flood.start()
        settle = time.monotonic() + 20
        while flood.opens < count and time.monotonic() < settle:
            time.sleep(0.1)
        time.sleep(1.0)
    results = {}
    threads = [threading.Thread(target=kept_connection, args=(port, key, results), daemon=True),
               threading.Thread(target=fresh_requests, args=(port, key, token, sale_body, results), daemon=True),
               threading.Thread(target=backups, args=(port, key, token, results), daemon=True)]
    for t in threads:
        t.start()
    most_fds, most_sockets, end = 0, 0, time.monotonic() + PHASE_LIMIT
    while any(t.is_alive() for t in threads) and time.monotonic() < end:
        most_fds = max(most_fds, server_fds(proc.pid))
        most_sockets = max(most_sockets, server_sockets(proc.pid))
        time.sleep(0.05)
    for t in threads:
        t.join(timeout=max(0.0, end - time.monotonic()))
    if flood:
        flood.end()
    time.sleep(1.0)  # the server closes the flood's connections
    health, sales = results.get("health", []), results.get("sales", [])
    row = {
        "kind": kind, "count": count if flood else 0,
        "opens": flood.opens if flood else 0, "closes": flood.server_closes if flood else 0,
        "images": flood.images if flood else 0, "other": flood.other_answers if flood else 0,
        "failed": flood.connect_failures if flood else 0, "fds": most_fds, "sockets": most_sockets,
        "backups": results.get("backups", 0),
        "kept": results.get("kept", 0), "kept_breaks": results.get("kept_breaks", KEPT_REQUESTS),
        "health_ok": sum(1 for t in health if t is not None and t <= GOAL_SECONDS), "health_p99": p99(health),
        "sales_ok": sum(1 for t in sales if t is not None and t <= GOAL_SECONDS), "sales_p99": p99(sales),
    }
    row["met"] = (row["kept"] == KEPT_REQUESTS and row["health_ok"] == FRESH_REQUESTS
                  and row["sales_ok"] == FRESH_REQUESTS and row["backups"] == BACKUPS and most_sockets <= cap + 1)
    return row


def print_table(cap, limit, rows):
    print(f"\ncap {cap} connections (open-files limit {limit})")
    print(f"{'flood':<8} {'conns':>6} {'opened':>7} {'closed':>7} {'images':>7} {'other':>6} {'failed':>6} {'srv fds':>7} "
          f"{'sockets':>7} {'kept':>6} {'breaks':>6} {'health<=2s':>10} {'p99 ms':>8} {'sales<=2s':>9} {'p99 ms':>8} "
          f"{'backups':>7}  verdict")
    for r in rows:
        print(f"{r['kind']:<8} {r['count']:>6} {r['opens']:>7} {r['closes']:>7} {r['images']:>7} {r['other']:>6} {r['failed']:>6} {r['fds']:>7} {r['sockets']:>7} "
              f"{r['kept']:>3}/{KEPT_REQUESTS} {r['kept_breaks']:>6} {r['health_ok']:>7}/{FRESH_REQUESTS} "
              f"{r['health_p99']:>8.1f} {r['sales_ok']:>6}/{FRESH_REQUESTS} {r['sales_p99']:>8.1f} "
              f"{r['backups']:>5}/{BACKUPS}  "
              f"{'met' if r['met'] else 'NOT MET'}", flush=True)


def argument(place, default):
    """The positional argument at PLACE, else DEFAULT."""
    return sys.argv[place] if len(sys.argv) > place else default


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    multiplier, reopens = int(argument(2, 3)), int(argument(3, 1000))
    kinds = argument(4, "idle,trickle,image,slow,mixed").split(",")
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))  # the clients' own sockets
    all_met = True
    for limit in LIMITS:
        cap = min(4096, (limit - 64) // 2)
        count = cap * multiplier
        if count + 64 > hard:
            sys.exit(f"the open-files limit {hard} is too low for {count} connections")
        with tempfile.TemporaryDirectory(prefix="cap-floods-") as root:
            port = free_port()
            log_path = os.path.join(root, "server.log")
            with open(log_path, "wb") as log:
                proc, key = start_server(binary, root, port, limit, log)
            try:
                token, sale_body, *images = set_shop_up(port, key)
                rows = [phase(proc, port, key, token, sale_body, images, kind, count, reopens, cap)
                        for kind in ["alone"] + kinds]
                print_table(cap, limit, rows)
                with open(log_path, "rb") as log:
                    out_of_files = log.read().count(b"Too many open files")
                print(f"\"Too many open files\" in the server's log: {out_of_files}")
                all_met = all_met and all(r["met"] for r in rows) and out_of_files == 0
            finally:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
    sys.exit(0 if all_met else 1)


if __name__ == "__main__":
    main()
