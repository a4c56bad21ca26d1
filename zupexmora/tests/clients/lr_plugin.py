"""Plays the Lightroom plug-in with plain TCP sockets: listens on the two ports
given (requests go out on the first, replies and events come back on the
second, one JSON object per line), prints what the test must act on, and exits
0 only when every check held."""
import json
import socket
import sys

DEFAULT_REPLY = '{ "msg_type": "Reply", "msg_id": 0, "msg_seq_num": 0, "msg_result": false }'


def say(text):
    print(text, flush=True)


def check(cond, what):
    if not cond:
        say("FAILED: " + what)
        sys.exit(1)


def listen(port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(1)
    s.settimeout(15)
    return s


def accept(listener):
    c, _ = listener.accept()
    c.settimeout(15)
    return c


server_port, publisher_port = int(sys.argv[1]), int(sys.argv[2])
requests_listener, replies_listener = listen(server_port), listen(publisher_port)
say("listening")
replies = accept(replies_listener)
requests = accept(requests_listener)
lines = replies.makefile("r", encoding="utf-8", newline="\n")


def line():
    text = lines.readline()
    check(text.endswith("\n"), "a line ends with a newline: %r" % text)
    return text[:-1]


def ask(request):
    requests.sendall(json.dumps(request).encode())
    # Events share the connection with the replies: once the cameras have shot, one
    # may come before the answer.
    while True:
        r = json.loads(line())
        if r.get("msg_type") != "Event":
            return r


r = ask({"msg_type": "Request", "msg_id": "SetConfig", "msg_seq_num": 5, "msg_user_id": 6,
         "ConfigKey": "zupexmora.texture_agelimit", "ConfigValue": "11"})
check(r == {"msg_type": "Reply", "msg_id": "SetConfig", "msg_seq_num": 5, "msg_user_id": 6, "msg_result": True},
      "SetConfig's reply %r" % r)
say("check-cache")
# A plug-in may not end the program unless the program was started for it.
r = ask({"msg_type": "Request", "msg_id": "Shutdown", "msg_seq_num": 7})
check(r["msg_id"] == "Shutdown" and r["msg_seq_num"] == 7 and r["msg_result"] is False, "Shutdown refused %r" % r)
requests.sendall(b"{ nope")
check(line() == DEFAULT_REPLY, "the default reply for a text that is no request")
r = ask({"msg_type": "Request", "msg_id": "Shoot", "msg_seq_num": 8, "CameraSelection": "All"})
check(r["msg_id"] == "Shoot" and r["msg_seq_num"] == 8 and r["msg_result"] is True, "forwarded %r" % r)
say("events")
seen = set()
while seen != {"CameraUpdated", "LiveviewUpdated"}:
    e = json.loads(line())
    check(e["msg_type"] == "Event", "an event %r" % e)
    seen.add(e["msg_id"])
# A plug-in that restarts is answered on its new connection.
lines.close()
requests.close()
replies.close()
replies = accept(replies_listener)
requests = accept(requests_listener)
lines = replies.makefile("r", encoding="utf-8", newline="\n")
r = ask({"msg_type": "Request", "msg_id": "SetConfig", "msg_seq_num": 9,
         "ConfigKey": "zupexmora.texture_agelimit", "ConfigValue": "12"})
check(r["msg_seq_num"] == 9 and r["msg_result"] is True, "answered after the restart %r" % r)
lines.close()
requests.close()
replies.close()
say("ok")
