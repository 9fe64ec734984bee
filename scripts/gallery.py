#!/usr/bin/env python3
"""Runs examples headless and saves one frame of each as a PNG: `make gallery` writes
docs/gallery/<name>.png for every example on the build's list (examples.txt, written by CMake from
VANTREL_EXAMPLES) and for the demo; `make examples EXAMPLE=name` writes build/examples/<name>.png.

Each program runs from the repository root with no argument and scripts/frame_capture.cpp
preloaded, which captures the back buffer at swap --frame, then sets the window's close flag, so
the program ends as it does when its window is closed and must exit with 0. The shim's clock
reports --fps frames a second, so a program animated by glfwGetTime draws the same frame on every
run. Expects a display (run it under scripts/with-xvfb.sh)."""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from make_cat import png  # noqa: E402  (the one PNG writer the scripts share)


def listed_examples(build):
    with open(os.path.join(build, "examples.txt")) as file:
        return [line.strip() for line in file if line.strip()]


def program_of(build, name):
    return os.path.join(build, "vantrel-demo" if name == "demo" else "vantrel-" + name)


def capture(build, name, frame, fps, png_path):
    """Runs one program to its captured frame; returns an error message, or None."""
    with tempfile.TemporaryDirectory() as scratch:
        raw = os.path.join(scratch, "frame.rgba")
        env = dict(os.environ, LD_PRELOAD=os.path.join(build, "libvantrel_frame_capture.so"),
                   VANTREL_CAPTURE_FRAME=str(frame), VANTREL_CAPTURE_FILE=raw, VANTREL_CAPTURE_CLOSE="1",
                   VANTREL_CAPTURE_CLOCK=str(fps))
        # A sanitized build's runtime refuses a preloaded library ahead of it unless told.
        env.setdefault("ASAN_OPTIONS", "verify_asan_link_order=0")
        try:
            result = subprocess.run([program_of(build, name)], cwd=ROOT, env=env, capture_output=True,
                                    text=True, timeout=300)
        except subprocess.TimeoutExpired:
            return "%s did not end within 300 s of its frame %d" % (name, frame)
        if result.returncode != 0:
            return "%s exited with %d:\n%s%s" % (name, result.returncode, result.stdout[-2000:],
                                                 result.stderr[-2000:])
        if not os.path.exists(raw):
            return "%s exited before its frame %d" % (name, frame)
        with open(raw, "rb") as file:
            data = file.read()
    width, height = struct.unpack("<ii", data[:8])
    stride = width * 4
    rows = []
    # GL's rows run bottom to top; a PNG's top to bottom. The window is opaque, whatever alpha
    # blending left in the framebuffer, so the picture is too.
    for y in range(height - 1, -1, -1):
        row = bytearray(data[8 + y * stride:8 + (y + 1) * stride])
        row[3::4] = b"\xff" * width
        rows.append(row)
    os.makedirs(os.path.dirname(png_path), exist_ok=True)
    with open(png_path, "wb") as file:
        file.write(png(width, height, rows))
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "gallery"))
    parser.add_argument("--frame", type=int, default=240, help="the swap to capture, counting from 1")
    parser.add_argument("--fps", type=float, default=60.0, help="frames a second on the shim's clock")
    parser.add_argument("names", nargs="*", help="examples (or demo) to run; default: every example and the demo")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    known = listed_examples(build) + ["demo"]
    names = args.names or known
    unknown = [name for name in names if name not in known]
    if unknown:
        sys.exit("gallery: no example %s; the examples are %s" % (", ".join(unknown), ", ".join(known)))
    failed = False
    for name in names:
        path = os.path.join(args.out, name + ".png")
        error = capture(build, name, args.frame, args.fps, path)
        if error:
            print("gallery: " + error, file=sys.stderr)
            failed = True
        else:
            print("gallery: %s" % os.path.relpath(path, os.getcwd()))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
