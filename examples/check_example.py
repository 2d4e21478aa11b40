#!/usr/bin/env python3
"""Runs one example headless and checks what it left in its folder.

  --run PROGRAM [--frames N]        the example, in its own folder (removes old screenshots first)
  --pixel X Y R G B                 the last frame (screenshot001.bmp) has this colour at (X, Y)
  --bright X0 Y0 X1 Y1 MIN          at least MIN pixels of that box are bright (text was drawn)
  --same A B                        two files of the example's folder hold the same bytes
  --stdout TEXT                     the program printed TEXT
  --audio                           the mixed sound (SDL's disk audio driver) is not silence
  --hold KEY SECONDS CAPTION        under an X server: once the window CAPTION shows, hold KEY
                                    (an xdotool key name) down for SECONDS
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bpp, = struct.unpack_from("<H", data, 28)
    if bpp not in (24, 32):
        raise SystemExit(f"{path}: {bpp} bits per pixel")
    step = bpp // 8
    row = (width * step + 3) // 4 * 4
    bottom_up = height > 0
    height = abs(height)

    def pixel(x, y):
        r_y = height - 1 - y if bottom_up else y
        i = offset + r_y * row + x * step
        b, g, r = data[i], data[i + 1], data[i + 2]
        return r, g, b

    return width, height, pixel


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--run", required=True)
    p.add_argument("--frames", type=int)
    p.add_argument("--pixel", nargs=5, type=int, action="append", default=[])
    p.add_argument("--bright", nargs=5, type=int, action="append", default=[])
    p.add_argument("--same", nargs=2, action="append", default=[])
    p.add_argument("--stdout", action="append", default=[])
    p.add_argument("--audio", action="store_true")
    p.add_argument("--hold", nargs=3)
    a = p.parse_args()

    folder = os.path.dirname(os.path.abspath(a.run))
    for name in os.listdir(folder):
        if name.startswith("screenshot") and name.endswith(".bmp"):
            os.remove(os.path.join(folder, name))
    env = dict(os.environ)
    audio = None
    if a.audio:
        fd, audio = tempfile.mkstemp(suffix=".raw")
        os.close(fd)
        env["SDL_AUDIODRIVER"] = "disk"
        env["SDL_DISKAUDIOFILE"] = audio
    cmd = ([sys.executable] if a.run.endswith(".py") else []) + [a.run] + (["--frames", str(a.frames)] if a.frames else [])
    proc = subprocess.Popen(cmd, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    failures = []
    if a.hold:
        key, seconds, caption = a.hold[0], float(a.hold[1]), a.hold[2]
        window = ""
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"],
                                   capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else ""
            if window or proc.poll() is not None:
                break
            time.sleep(0.1)
        if not window:
            failures.append(f"no window captioned {caption!r}")
        else:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
            subprocess.run(["xdotool", "keydown", key], check=True)
            time.sleep(seconds)
            subprocess.run(["xdotool", "keyup", key], check=True)
    out, err = proc.communicate(timeout=100)
    sys.stdout.write(out)
    sys.stderr.write(err)
    if proc.returncode != 0:
        failures.append(f"exit status {proc.returncode}")
    for text in a.stdout:
        if text not in out:
            failures.append(f"did not print {text!r}")
    if a.pixel or a.bright:
        shot = os.path.join(folder, "screenshot001.bmp")
        if not os.path.exists(shot):
            failures.append("no screenshot001.bmp")
        else:
            width, height, pixel = read_bmp(shot)
            for x, y, r, g, b in a.pixel:
                got = pixel(x, y)
                if max(abs(got[0] - r), abs(got[1] - g), abs(got[2] - b)) > 8:
                    failures.append(f"pixel ({x}, {y}) is {got}, expected {(r, g, b)}")
            for x0, y0, x1, y1, least in a.bright:
                count = sum(1 for y in range(y0, min(y1, height)) for x in range(x0, min(x1, width))
                            if max(pixel(x, y)) >= 128)
                if count < least:
                    failures.append(f"{count} bright pixels in ({x0}, {y0})-({x1}, {y1}), expected {least} or more")
    for first, second in a.same:
        try:
            with open(os.path.join(folder, first), "rb") as f1, open(os.path.join(folder, second), "rb") as f2:
                if f1.read() != f2.read():
                    failures.append(f"{second} differs from {first}")
        except OSError as e:
            failures.append(str(e))
    if audio:
        with open(audio, "rb") as f:
            sound = f.read()
        os.remove(audio)
        loud = sum(1 for i in range(0, len(sound) - 1, 2) if abs(struct.unpack_from("<h", sound, i)[0]) > 1000)
        if loud < 1000:
            failures.append(f"the mixed sound is silent ({len(sound)} bytes, {loud} loud samples)")
    for f in failures:
        print("FAILED:", f)
    print("checked: ok" if not failures else "checked: failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
