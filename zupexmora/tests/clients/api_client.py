"""An External API client with pyzmq: runs one scenario against the server
whose endpoints are given, prints what the test must act on, and exits 0 only
when every check held."""
import json
import sys

import zmq

DEFAULT_REPLY = '{ "msg_type": "Reply", "msg_id": 0, "msg_seq_num": 0, "msg_result": false }'

ctx = zmq.Context()


def say(text):
    print(text, flush=True)


def check(cond, what):
    if not cond:
        say("FAILED: " + what)
        sys.exit(1)


def client(endpoint):
    s = ctx.socket(zmq.REQ)
    s.setsockopt(zmq.LINGER, 0)
    s.setsockopt(zmq.RCVTIMEO, 15000)
    s.connect(endpoint)
    return s


def subscriber(endpoint):
    s = ctx.socket(zmq.SUB)
    s.setsockopt(zmq.LINGER, 0)
    s.setsockopt(zmq.RCVTIMEO, 15000)
    s.setsockopt_string(zmq.SUBSCRIBE, "")
    s.connect(endpoint)
    return s


def ask(s, request):
    s.send_string(request if isinstance(request, str) else json.dumps(request))
    text = s.recv_string()
    return text, (json.loads(text) if text.startswith("{") else None)


def request(msg_id, seq=0, user=0, **fields):
    r = {"msg_type": "Request", "msg_id": msg_id, "msg_seq_num": seq, "msg_user_id": user}
    r.update(fields)
    return r


def invalid(server, publisher):
    s = client(server)
    for text in ["{ not json", "", '{"msg_id": "Shoot", "ConfigKey": {"NoSuchField": 1}}',
                 '[{"msg_type": "Request", "msg_id": "Shoot"}]']:
        reply, _ = ask(s, text)
        check(reply == DEFAULT_REPLY, "exact default reply for %r, got %r" % (text, reply))
    s.send(b'{"msg_type": "Request", "msg_id": "Shoot"}\x00{')
    check(s.recv_string() == DEFAULT_REPLY, "exact default reply for a frame holding a NUL byte")
    # The server reads on after refusing.
    _, r = ask(s, request("SetConfig", 1, ConfigKey="zupexmora.texture_agelimit", ConfigValue="12"))
    check(r["msg_result"] is True, "a request after the refusals")


def flood(server, publisher):
    """40 invalid requests of 1 MiB each: half not JSON, half JSON that is no message."""
    s = client(server)
    size = 1048576
    for i in range(40):
        if i % 2:
            head = '{"msg_id": "Shoot", "ConfigKey": {"NoSuchField": "'
            text = head + "x" * (size - len(head) - 3) + '"}}'
        else:
            text = "{ not json " + "x" * (size - 11)
        check(len(text) == size, "request size")
        reply, _ = ask(s, text)
        check(reply == DEFAULT_REPLY, "default reply for request %d" % i)
    _, r = ask(s, settable(1, "12"))
    check(r["msg_result"] is True, "a request after the flood")


def settable(seq, value):
    return request("SetConfig", seq, ConfigKey="zupexmora.texture_agelimit", ConfigValue=value)


def malformed(server, publisher):
    """Messages of the wrong shape are read whole and refused; the socket serves on."""
    s = client(server)
    s.send_multipart([json.dumps(settable(1, "3")).encode(), b"{}"])
    check(s.recv_string() == DEFAULT_REPLY, "a request of two frames is refused")
    s.send(b" " * (16 * 1024 * 1024 + 1))
    check(s.recv_string() == DEFAULT_REPLY, "a frame over 16 MiB is refused")
    # A DEALER without the delimiter frame is answered the same way, without one.
    d = ctx.socket(zmq.DEALER)
    d.setsockopt(zmq.LINGER, 0)
    d.setsockopt(zmq.RCVTIMEO, 15000)
    d.connect(server)
    d.send_json(settable(2, "4"))
    frames = d.recv_multipart()
    check(len(frames) == 1 and json.loads(frames[0])["msg_seq_num"] == 2, "DEALER reply %r" % frames)
    _, r = ask(s, settable(3, "5"))
    check(r["msg_result"] is True and r["msg_seq_num"] == 3, "a request after the refusals %r" % r)


def noise(server, publisher):
    """Random bytes over plain TCP, as a port scanner or a wrong client sends them."""
    import random
    import socket
    host, port = server[len("tcp://"):].rsplit(":", 1)
    rng = random.Random(52)
    for n in [1, 10, 64, 4096, 65536]:
        t = socket.create_connection((host, int(port)))
        t.sendall(bytes(rng.getrandbits(8) for _ in range(n)))
        t.close()
    # A ZeroMQ greeting's start followed by garbage.
    t = socket.create_connection((host, int(port)))
    t.sendall(b"\xff" + b"\x00" * 8 + b"\x7f\x03" + bytes(rng.getrandbits(8) for _ in range(300)))
    t.close()
    _, r = ask(client(server), settable(7, "6"))
    check(r["msg_result"] is True and r["msg_seq_num"] == 7, "a request after the noise %r" % r)


def burst(server, publisher):
    """Pipelined requests, most still queued when the server closes: each gets one answer."""
    dealers = []
    for i in range(20):
        d = ctx.socket(zmq.DEALER)
        d.setsockopt(zmq.LINGER, 0)
        d.setsockopt(zmq.RCVTIMEO, 15000)
        d.connect(server)
        dealers.append(d)
    for i, d in enumerate(dealers):
        for k in range(3):
            d.send_multipart([b"", json.dumps(request("Shoot", i * 3 + k + 1, CameraSelection="All")).encode()])
    say("sent")
    seen = []
    for d in dealers:
        for k in range(3):
            frames = d.recv_multipart()
            check(len(frames) == 2 and frames[0] == b"", "a REQ-shaped reply %r" % frames)
            r = json.loads(frames[1])
            check(r["msg_id"] == "Shoot" and r["msg_result"] is False, "answered as failed %r" % r)
            seen.append(r["msg_seq_num"])
    poller = zmq.Poller()
    for d in dealers:
        poller.register(d, zmq.POLLIN)
    check(not poller.poll(200), "one answer per request")
    check(sorted(seen) == list(range(1, 61)), "every request answered once: %r" % sorted(seen))


def queue(server, publisher):
    # Both requests go down one connection, so the server surely has the Shoot
    # first; over two connections the SetConfig could overtake it.
    d = ctx.socket(zmq.DEALER)
    d.setsockopt(zmq.LINGER, 0)
    d.setsockopt(zmq.RCVTIMEO, 15000)
    d.connect(server)
    d.send_multipart([b"", json.dumps(request("Shoot", 1, CameraSelection="All")).encode()])
    d.send_multipart([b"", json.dumps(request("SetConfig", 2, ConfigKey="zupexmora.texture_agelimit",
                                              ConfigValue="7")).encode()])
    check(d.poll(700) == 0, "the second request was answered while the first waited for the grid")
    say("release")
    replies = []
    for _ in range(2):
        frames = d.recv_multipart()
        check(len(frames) == 2 and frames[0] == b"", "a REQ-shaped reply %r" % frames)
        replies.append(json.loads(frames[1]))
    ra, rb = replies
    check(ra["msg_id"] == "Shoot" and ra["msg_seq_num"] == 1 and ra["msg_result"] is True, "first reply %r" % ra)
    check(rb["msg_id"] == "SetConfig" and rb["msg_seq_num"] == 2 and rb["msg_result"] is True, "second %r" % rb)


def events(server, publisher):
    sub = subscriber(publisher)
    say("subscribed")
    for _ in range(4):
        frames = sub.recv_multipart()
        check(len(frames) == 1, "one frame per event, no topic frame")
        text = frames[0].decode()
        check("\n" not in text, "events are not pretty printed")
        e = json.loads(text)
        check(e["msg_type"] == "Event", "an event %r" % e)
        # Live-view frames go only to clients that asked for them.
        check(e["msg_id"] == "CameraUpdated", "only CameraUpdated, got %r" % e["msg_id"])
        check(e["CameraKey"] == "Nikon|D5300|7", "the event's fields %r" % e)
    say("got")


def setconfig(server, publisher):
    s = client(server)
    text, r = ask(s, request("SetConfig", 11, 12, ConfigKey="zupexmora.texture_loadlimit", ConfigValue="9"))
    check("\n" in text, "replies to API clients are pretty printed")
    check(list(r.keys()) == ["msg_type", "msg_id", "msg_seq_num", "msg_user_id", "msg_result"], "keys %r" % r)
    check(r == {"msg_type": "Reply", "msg_id": "SetConfig", "msg_seq_num": 11, "msg_user_id": 12,
                "msg_result": True}, "with a value %r" % r)
    _, r = ask(s, request("SetConfig", 13, 14, ConfigKey="zupexmora.texture_loadlimit"))
    check(r["msg_result"] is False and r["msg_seq_num"] == 13, "without a value %r" % r)


def numbers(server, publisher):
    s = client(server)
    for seq, user in [(123456, 4000000000), (1, 0)]:
        _, r = ask(s, request("Shoot", seq, user, CameraSelection="All"))
        check(r["msg_id"] == "Shoot" and r["msg_result"] is True, "forwarded %r" % r)
        check(r["msg_seq_num"] == seq and r["msg_user_id"] == user, "the client's numbers %r" % r)
    # Numbers left out are 0; an unknown name is refused.
    _, r = ask(s, {"msg_type": "Request", "msg_id": "Shot"})
    check(r["msg_result"] is False and r["msg_seq_num"] == 0, "unknown name %r" % r)


def rebind(server, publisher_old, publisher_new):
    s = client(server)
    _, r = ask(s, request("Shoot", 5, CameraSelection="All"))
    check(r["msg_result"] is True, "the server still answers on its endpoint")
    # The old publisher endpoint is free again.
    p = ctx.socket(zmq.PUB)
    p.setsockopt(zmq.LINGER, 0)
    p.bind(publisher_old)
    p.close()
    sub = subscriber(publisher_new)
    say("subscribed")
    check(json.loads(sub.recv_string())["msg_type"] == "Event", "an event on the new publisher")
    say("got")


def pending(server, publisher):
    s = client(server)
    s.send_json(request("Connect", 21, 22, CameraSelection="All"))
    say("sent")
    r = json.loads(s.recv_string())
    check(r["msg_id"] == "Connect" and r["msg_seq_num"] == 21 and r["msg_user_id"] == 22, "its reply %r" % r)
    check(r["msg_result"] is False, "answered as failed %r" % r)


def shutdown(server, publisher):
    s = client(server)
    _, r = ask(s, request("Shutdown", 31))
    check(r["msg_id"] == "Shutdown" and r["msg_result"] is True, "shutdown accepted %r" % r)


if __name__ == "__main__":
    globals()[sys.argv[1]](*sys.argv[2:])
    say("ok")
