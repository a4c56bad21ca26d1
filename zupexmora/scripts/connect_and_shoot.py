"""
{
  "name": "Connect and Shoot",
  "description": "Connects every camera, takes one photo with all of them together and prints where each photo was saved."
}
"""
# The block above is what the Scripts panel shows: a script's module docstring is
# read as its JSON description, so prose there would be logged as a broken block.
#
# It uses the cameras the program has: the ones plugged in, or simulated ones
# (the setting zucamera.num_test_devices, ZUCAMERA_NUM_TEST_DEVICES in the
# environment). Its one argument, when given, is how many seconds it waits for
# cameras (30 by default).
import json
import sys
import time

import apphooks

WAIT_SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0


def request(msg_id, **fields):
    message = {"msg_type": "Request", "msg_id": msg_id}
    message.update(fields)
    apphooks.send_request(json.dumps(message))
    reply = apphooks.recv_reply()
    if reply is None:
        raise SystemExit("the program is shutting down")
    reply = json.loads(reply)
    if not reply.get("msg_result", False):
        print("%s was refused" % msg_id)
    return reply


def records(node, key):
    """Every object under node that holds key."""
    if isinstance(node, dict):
        if key in node:
            yield node
        for value in node.values():
            yield from records(value, key)
    elif isinstance(node, list):
        for value in node:
            yield from records(value, key)


def events(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end and apphooks.check_status():
        text = apphooks.recv_event()
        if text is not None:
            yield json.loads(text)


def cameras():
    reply = request("GetCamera", CameraSelection="All")
    return {r["CameraKey"]: r.get("CameraStatus", "") for r in records(reply, "CameraKey")}


def wait_for(condition):
    end = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < end and apphooks.check_status():
        found = condition()
        if found:
            return found
        for _ in events(0.5):
            pass
    return None


print("looking for cameras for up to %g s" % WAIT_SECONDS)
found = wait_for(cameras)
if not found:
    raise SystemExit("no camera found within %g s: plug one in (PTP mode) or set "
                     "ZUCAMERA_NUM_TEST_DEVICES for simulated ones" % WAIT_SECONDS)
print("cameras found: %d" % len(found))

request("Connect", CameraSelection="All")
ready = wait_for(lambda: all(s == "Ready" for s in cameras().values()))
if not ready:
    print("not every camera is ready; shooting with those that are")

request("Shoot", CameraSelection="All")
saved = {}
for event in events(WAIT_SECONDS):
    for photo in records(event, "PhotoFilename"):
        if photo.get("PhotoLocation") == "Local Disk" and photo["PhotoFilename"] not in saved.values():
            saved[photo.get("PhotoKey", photo["PhotoFilename"])] = photo["PhotoFilename"]
            print("photo saved: %s" % photo["PhotoFilename"])
    if len(saved) >= len(found):
        break
print("%d of %d photos saved" % (len(saved), len(found)))
