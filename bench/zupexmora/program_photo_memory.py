"""Resident memory per saved photo in the running program.

Starts the built program headless with the External API on (--cli --api) in a
temporary home, attaches simulated cameras whose photos come from a folder of
small JPEG files made here (so that 10,000 photos take little disk), connects
them and shoots them all together until PHOTOS photos are saved. After every
STEP photos it reads the program's resident size (VmRSS in /proc/<pid>/status)
and the bytes written so far to its log file and standard output. It prints
the growth per photo from the first step to the last (the first photos pay for
the threads, pools and tables the program makes once) and, at the end, the
program's own peak of tracked memory from its shutdown line.

    python3 bench/zupexmora/program_photo_memory.py build/release/zupexmora/tavrix4

ZU_BENCH_PHOTOS (10000), ZU_BENCH_STEP (1000), ZU_BENCH_CAMERAS (20).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import zmq

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from api_roundtrip import ask, cameras, client, free_endpoint  # noqa: E402

PHOTOS = int(os.environ.get("ZU_BENCH_PHOTOS", "10000"))
STEP = int(os.environ.get("ZU_BENCH_STEP", "1000"))
CAMERAS = int(os.environ.get("ZU_BENCH_CAMERAS", "20"))


def small_jpeg(path, shade):
    """A 64x48 JPEG of about 1 KB, made by cjpeg (libjpeg-turbo-progs) from a PPM."""
    w, h = 64, 48
    ppm = b"P6 %d %d 255\n" % (w, h) + bytes((x * 4 + shade) % 256 for y in range(h) for x in range(w) for _ in "rgb")
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "80"], input=ppm, stdout=out, check=True)


def status(pid):
    """The resident size in KB and the number of threads."""
    rss = threads = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss, threads


def saved(folder):
    n = 0
    for _, _, files in os.walk(folder):
        n += sum(1 for f in files if f.lower().endswith(".jpg"))
    return n


def size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def main():
    path = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="zu_photo_memory_")
    process = None
    try:
        samples = os.path.join(home, "samples")
        photos = os.path.join(home, "photos")
        data = os.path.join(home, "share", "Tavrix 4")
        os.makedirs(samples)
        os.makedirs(data)
        for i in range(4):
            small_jpeg(os.path.join(samples, "sample_%d.jpg" % i), i * 40)
        server = free_endpoint()
        log = os.path.join(data, "tavrix4_log.txt")
        with open(os.path.join(data, "tavrix4_options.json"), "w") as f:
            json.dump({"photoPath": photos, "apiServerEndpoint": server, "apiPublisherEndpoint": free_endpoint()}, f)
        env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, "share"), "XDG_RUNTIME_DIR": home,
               "XDG_PICTURES_DIR": photos, "QT_QPA_PLATFORM": "offscreen", "PATH": os.environ.get("PATH", ""),
               "ZUCAMERA_TEST_PHOTO_PATH": samples}
        out = os.path.join(home, "stdout.txt")
        with open(out, "wb") as o:
            process = subprocess.Popen([path, "--cli", "--api"], env=env, stdout=o, stderr=subprocess.STDOUT)
        until = time.time() + 60
        while b"opened External API req/rep server on:" not in open(out, "rb").read():
            if time.time() > until or process.poll() is not None:
                sys.exit("the program did not open its External API:\n" + open(out).read()[-4000:])
            time.sleep(0.05)
        req = client(zmq.Context(), server)
        cameras(req, CAMERAS)
        r = ask(req, {"msg_type": "Request", "msg_id": "Connect", "CameraSelection": "All"})
        assert r["msg_result"], r
        time.sleep(3)  # the first autofocus and the cameras' settings
        print("%d cameras, %d photos of %d bytes, a sample every %d" %
              (CAMERAS, PHOTOS, size(os.path.join(samples, "sample_0.jpg")), STEP))
        print("%8s %10s %8s %12s %12s %8s" % ("photos", "rss_MB", "threads", "log_B/photo", "out_B/photo", "secs"))
        rows = []
        start = time.time()
        target, seen, since = 0, 0, time.time()
        while True:
            n = saved(photos)
            if n >= (len(rows) + 1) * STEP:
                rss, threads = status(process.pid)
                rows.append((n, rss, size(log), size(out)))
                prev = rows[-2] if len(rows) > 1 else (0, 0, 0, 0)
                dn = max(1, n - prev[0])
                print("%8d %10.1f %8d %12.0f %12.0f %8.0f" % (n, rss / 1024, threads, (rows[-1][2] - prev[2]) / dn,
                                                              (rows[-1][3] - prev[3]) / dn, time.time() - start),
                      flush=True)
                if n >= PHOTOS:
                    break
                continue
            if n != seen:
                seen, since = n, time.time()
            # The next shoot once the last one's photos are all saved, or once no photo
            # came for two seconds: a camera still busy with its last photo refuses
            # the shoot ("camera busy, not shooting"), and the count goes on from there.
            if n >= target or time.time() - since > 2:
                ask(req, {"msg_type": "Request", "msg_id": "Shoot", "CameraSelection": "All"})
                target, since = n + CAMERAS, time.time()
                continue
            if process.poll() is not None:
                sys.exit("the program ended")
            time.sleep(0.02)
        (n0, r0, _, _), (nh, rh, _, _), (n1, r1, _, _) = rows[0], rows[len(rows) // 2], rows[-1]
        print("rss_KB_per_photo %.2f (from %d to %d photos), %.2f (from %d)" %
              ((r1 - r0) / (n1 - n0), n0, n1, (r1 - rh) / max(1, n1 - nh), nh))
        ask(req, {"msg_type": "Request", "msg_id": "Shutdown"})
        process.wait(120)
        process = None
        with open(out, "rb") as o:
            peak = re.findall(rb"memory usage: ([0-9.]+) MB peak \((\d+) blocks\)", o.read())
        if peak:
            print("tracked peak %.1f MB, %s blocks: %.2f KB and %.1f blocks per photo" %
                  (float(peak[-1][0]), peak[-1][1].decode(), float(peak[-1][0]) * 1024 / n1, int(peak[-1][1]) / n1))
    finally:
        if process is not None:
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
