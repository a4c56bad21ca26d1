"""Drives the running program as an outside program would: three simulated
cameras are attached by SetConfig, connected and shot through the External API,
and the photos are awaited on the event publisher. Exits 0 only when every
check held; prints the photo names it saw."""
import json
import sys
import time

import zmq

ctx = zmq.Context()
server, publisher = sys.argv[1], sys.argv[2]


def say(text):
    print(text, flush=True)


def check(cond, what):
    if not cond:
        say("FAILED: " + what)
        sys.exit(1)


sub = ctx.socket(zmq.SUB)
sub.setsockopt(zmq.LINGER, 0)
sub.setsockopt_string(zmq.SUBSCRIBE, "")
sub.connect(publisher)
req = ctx.socket(zmq.REQ)
req.setsockopt(zmq.LINGER, 0)
req.setsockopt(zmq.RCVTIMEO, 60000)
req.connect(server)
time.sleep(0.5)  # the subscription reaches the publisher before the first event

seq = 0


def ask(msg_id, **fields):
    global seq
    seq += 1
    request = {"msg_type": "Request", "msg_id": msg_id, "msg_seq_num": seq, "msg_user_id": 77}
    request.update(fields)
    req.send_string(json.dumps(request))
    r = json.loads(req.recv_string())
    check(r["msg_id"] == msg_id and r["msg_seq_num"] == seq and r["msg_user_id"] == 77, "the reply %r" % r)
    return r


def await_events(msg_id, key, count, seconds=60):
    """Distinct values of `key` in events of `msg_id` until there are `count`."""
    seen = set()
    until = time.time() + seconds
    while len(seen) < count:
        left = until - time.time()
        check(left > 0 and sub.poll(int(left * 1000)), "%d %s events (saw %r)" % (count, msg_id, seen))
        e = json.loads(sub.recv_string())
        if e.get("msg_id") == msg_id and e.get(key):
            seen.add(e[key])
    return seen


check(ask("SetConfig", ConfigKey="zucamera.num_test_devices", ConfigValue="3")["msg_result"] is True, "SetConfig")
cameras = await_events("CameraUpdated", "CameraKey", 3)
say("cameras " + " ".join(sorted(cameras)))
check(ask("Connect", CameraSelection="All")["msg_result"] is True, "Connect succeeds")
check(ask("Shoot", CameraSelection="All")["msg_result"] is True, "Shoot succeeds")
photos = await_events("PhotoUpdated", "PhotoKey", 3)
say("photos %d" % len(photos))
check(ask("Shutdown")["msg_result"] is True, "Shutdown accepted")
say("ok")
