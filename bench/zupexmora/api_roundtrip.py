"""External API round trips beside a plain pyzmq REQ/REP pair, in one run.

Starts the built program headless with the External API on, attaches simulated
cameras (1, then 100) and times GetCamera requests from a pyzmq REQ client;
beside it, the same client sends the same request text to a pyzmq REP socket in
another process that answers each with the program's own reply to that request
(its bytes taken once beforehand), so both sides move the same bytes both ways.
The two take turns in rounds, so that both meet the same load; each figure is the
median of the rounds' mean round trips. ratio = ours / plain.

It also counts what the program writes per request, to its log file and to
standard output, for GetCamera of one camera and of all 100.

    python3 bench/zupexmora/api_roundtrip.py build/release/zupexmora/tavrix4
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import zmq

ROUNDS = int(os.environ.get("ZU_BENCH_ROUNDS", "10"))
PER_ROUND = int(os.environ.get("ZU_BENCH_REQUESTS", "200"))

# A request of the SET_REPLY bytes followed by a text makes that text the answer to
# every request after it.
SET_REPLY = b"\x00set reply\x00"
PLAIN = """
import sys, zmq
s = zmq.Context().socket(zmq.REP)
s.bind(sys.argv[1])
print("ready", flush=True)
reply = b""
while True:
    m = s.recv()
    if m.startswith(%r):
        reply = m[%d:]
    s.send(reply)
""" % (SET_REPLY, len(SET_REPLY))


def free_endpoint():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return "tcp://127.0.0.1:%d" % s.getsockname()[1]


class Program:
    def __init__(self, path):
        self.home = tempfile.mkdtemp(prefix="zu_api_bench_")
        self.server, self.publisher = free_endpoint(), free_endpoint()
        data = os.path.join(self.home, "share", "Tavrix 4")
        os.makedirs(data)
        self.log = os.path.join(data, "tavrix4_log.txt")
        with open(os.path.join(data, "tavrix4_options.json"), "w") as f:
            json.dump({"photoPath": os.path.join(self.home, "photos"), "apiServerEndpoint": self.server,
                       "apiPublisherEndpoint": self.publisher}, f)
        env = {"HOME": self.home, "XDG_DATA_HOME": os.path.join(self.home, "share"), "XDG_RUNTIME_DIR": self.home,
               "QT_QPA_PLATFORM": "offscreen", "PATH": os.environ.get("PATH", "")}
        # Standard output goes to a file: a pipe that the reader empties late would
        # hold the program up in its writes.
        self.out = os.path.join(self.home, "stdout.txt")
        with open(self.out, "wb") as out:
            self.process = subprocess.Popen([path, "--cli", "--api"], env=env, stdout=out, stderr=subprocess.STDOUT)
        until = time.time() + 60
        while b"opened External API req/rep server on:" not in open(self.out, "rb").read():
            if time.time() > until or self.process.poll() is not None:
                sys.exit("the program did not open its External API:\n" + open(self.out).read()[-4000:])
            time.sleep(0.05)

    def log_bytes(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def out_bytes(self):
        return os.path.getsize(self.out)

    def close(self, req):
        ask(req, {"msg_type": "Request", "msg_id": "Shutdown"})
        self.process.wait(60)
        shutil.rmtree(self.home, ignore_errors=True)


def client(ctx, endpoint):
    s = ctx.socket(zmq.REQ)
    s.setsockopt(zmq.LINGER, 0)
    s.setsockopt(zmq.RCVTIMEO, 60000)
    s.connect(endpoint)
    return s


def ask(s, request):
    s.send_string(json.dumps(request))
    return json.loads(s.recv_string())


def cameras(req, n):
    """Attaches n simulated cameras and waits until GetCamera sees them all."""
    r = ask(req, {"msg_type": "Request", "msg_id": "SetConfig", "ConfigKey": "zucamera.num_test_devices",
                  "ConfigValue": str(n)})
    assert r["msg_result"], r
    until = time.time() + 120
    while time.time() < until:
        r = ask(req, {"msg_type": "Request", "msg_id": "GetCamera", "CameraSelection": "All"})
        keys = [c.get("CameraKey") for c in r.get("CameraInfo", [])]
        if len(keys) >= n:
            return sorted(keys)
        time.sleep(0.2)
    sys.exit("only %d of %d cameras came" % (len(keys), n))


def round_us(s, text, count):
    start = time.perf_counter()
    for _ in range(count):
        s.send_string(text)
        s.recv()
    return (time.perf_counter() - start) / count * 1e6


def compare(req, plain, request):
    text = json.dumps(request)
    req.send_string(text)
    reply = req.recv()
    plain.send(SET_REPLY + reply)
    plain.recv()
    ours, base = [], []
    for r in range(ROUNDS):
        # The side going first alternates.
        for side in ((req, ours), (plain, base)) if r % 2 == 0 else ((plain, base), (req, ours)):
            side[1].append(round_us(side[0], text, PER_ROUND))
    if os.environ.get("ZU_BENCH_VERBOSE"):
        print("  rounds ours %s\n  rounds plain %s" % (["%.0f" % x for x in ours], ["%.0f" % x for x in base]))
    o, b = statistics.median(ours), statistics.median(base)
    return o, b, o / b, len(reply)


def exchange_bytes(data):
    """Bytes of the lines about API exchanges (a request or its reply) in log text."""
    return sum(len(line) + 1 for line in data.split(b"\n") if b"API request" in line or b"API reply" in line)


def log_per_request(program, req, request, count=50):
    """Bytes the exchanges add per request to the log file and to standard output
    (other lines, such as the simulated cameras' own, are left out)."""
    time.sleep(1.5)  # the log file is flushed once a second
    log0, out0 = program.log_bytes(), program.out_bytes()
    for _ in range(count):
        ask(req, request)
    time.sleep(1.5)
    with open(program.log, "rb") as f:
        f.seek(log0)
        log = exchange_bytes(f.read())
    with open(program.out, "rb") as f:
        f.seek(out0)
        out = exchange_bytes(f.read())
    return log / count, out / count


def main():
    path = sys.argv[1]
    ctx = zmq.Context()
    plain_endpoint = free_endpoint()
    plain_process = subprocess.Popen([sys.executable, "-c", PLAIN, plain_endpoint], stdout=subprocess.PIPE)
    plain_process.stdout.readline()
    plain = client(ctx, plain_endpoint)
    program = Program(path)
    req = client(ctx, program.server)
    print("rounds %d x %d requests, turns alternating" % (ROUNDS, PER_ROUND))
    print("%-34s %10s %10s %7s %10s" % ("request", "ours_us", "plain_us", "ratio", "reply_B"))
    try:
        for n in (1, 100):
            keys = cameras(req, n)
            one = {"msg_type": "Request", "msg_id": "GetCamera", "CameraSelection": "Single", "CameraKey": keys[0]}
            o, b, ratio, size = compare(req, plain, one)
            print("%-34s %10.1f %10.1f %7.2f %10d" % ("GetCamera one of %d cameras" % n, o, b, ratio, size), flush=True)
        every = {"msg_type": "Request", "msg_id": "GetCamera", "CameraSelection": "All"}
        o, b, ratio, size = compare(req, plain, every)
        print("%-34s %10.1f %10.1f %7.2f %10d" % ("GetCamera all of 100 cameras", o, b, ratio, size), flush=True)
        for name, request in (("one of 100", one), ("all 100", every)):
            log, out = log_per_request(program, req, request)
            print("GetCamera %s: log %.0f B, stdout %.0f B of exchange lines per request (request and reply)" %
                  (name, log, out), flush=True)
    finally:
        program.close(req)
        plain_process.kill()


if __name__ == "__main__":
    main()
