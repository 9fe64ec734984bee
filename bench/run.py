#!/usr/bin/env python3
"""Runs every vantrel benchmark and writes the results under build/bench/: results.md (the tables),
frames.dat and bench.png (the frame-time plot, drawn with gnuplot), queue.json and the raw peer
output. Expects a display (make bench runs it under scripts/with-xvfb.sh) and a build configured
with -DVANTREL_BUILD_BENCH=ON. Benchmarks only: nothing here passes or fails on a timing."""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

import bench_docs
import effects_section

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (scene, n, textures, SDL forms: the best form first, then the typical one)
SCENES = [
    ("coloured", 1000, 1, ["geometry", "fillrect"]),
    ("coloured", 10000, 1, ["geometry", "fillrect"]),
    ("coloured", 50000, 1, ["geometry", "fillrect"]),
    ("textured", 10000, 1, ["copy"]),
    ("textured", 10000, 3, ["copy"]),
    ("textured", 10000, 33, ["copy"]),
    ("textured", 10000, 64, ["copy"]),
    ("grouped", 10000, 64, ["geometry-per-texture", "copy"]),
    ("fill-coloured", 416, 1, ["geometry", "fillrect"]),
    ("fill-textured", 416, 64, ["copy"]),
    ("sprite-pixels", 10000, 1, ["geometry-per-texture", "copy"]),
    ("sprite-sheet", 10000, 1, ["geometry-per-texture", "copy"]),
    ("sprite-grouped", 10000, 64, ["geometry-per-texture", "copy"]),
    ("sprite-fill", 416, 1, ["geometry-per-texture", "copy"]),
]

# The textured fragment shader with the sampler array indexed by the slot directly. Not valid for
# a slot that varies within a draw call (GLSL wants a dynamically uniform index), but llvmpipe
# runs it per pixel: it shows what the correct switch costs in fill.
DYNAMIC_FRAG = """#version 460 core
in vec4 v_colour;
in vec2 v_texcoord;
flat in int v_slot;
layout(binding = 0) uniform sampler2D textures[32];
out vec4 frag_colour;
void main() {
    frag_colour = texture(textures[v_slot], v_texcoord) * v_colour;
}
"""


def label(scene, n, textures):
    if scene == "coloured":
        return "coloured %dk" % (n // 1000)
    if scene == "textured":
        return "textured 10k/%d tex" % textures
    if scene == "grouped":
        return "grouped 10k/64 tex"
    if scene.startswith("sprite-"):
        return {"sprite-pixels": "sprites 10k 1x1, 1 tex", "sprite-sheet": "sprites 10k 4x4, sheet regions",
                "sprite-grouped": "sprites 10k/64 tex grouped", "sprite-fill": "sprites 416 64x64"}[scene]
    return "%s 416 64x64" % scene


def pool_frames(frames, key, record):
    """Adds a run's frames to what earlier rounds of the same key measured."""
    if key in frames:
        frames[key]["frames_ms"] += record["frames_ms"]
    else:
        frames[key] = record


def run_peer(args, command, log, env=None):
    started = time.time()
    result = subprocess.run(command, capture_output=True, text=True, timeout=900, env=env)
    log.write("$ %s\n%s%s\n" % (" ".join(command), result.stdout, result.stderr))
    if result.returncode != 0:
        sys.exit("bench: %s failed (%d):\n%s" % (command[0], result.returncode, result.stderr[-2000:]))
    info, record = {}, None
    for line in result.stdout.splitlines():
        if line.startswith("INFO "):
            key, _, value = line[5:].partition("=")
            info[key] = value
        if line.startswith("RESULT "):
            record = {}
            for field in line[7:].split(" "):
                key, _, value = field.partition("=")
                record[key] = value
    if record is None:
        sys.exit("bench: no result from %s" % " ".join(command))
    record["frames_ms"] = [float(x) for x in record["frames_ms"].split(",")]
    record["seconds"] = time.time() - started
    return record, info


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def machine_info(gl_version):
    cpu = "unknown"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    return {"nproc": os.cpu_count(), "cpu": cpu, "gl": gl_version,
            "lp_num_threads": os.environ.get("LP_NUM_THREADS", ""), "kernel": platform.release()}


def benchmark_medians(path):
    """Each run's median in a Google Benchmark JSON file: the "median" aggregate, or with one
    repetition, which makes no aggregates, the run itself."""
    with open(path) as file:
        data = json.load(file)
    runs, medians = {}, {}
    for bench in data["benchmarks"]:
        if bench.get("aggregate_name") == "median":
            medians[bench["run_name"]] = bench
        elif bench.get("run_type", "iteration") == "iteration":
            runs.setdefault(bench["run_name"], bench)
    return {**runs, **medians}


def run_queue(args, out):
    path = os.path.join(out, "queue.json")
    command = [os.path.join(args.build, "bench", "vantrel-bench-queue"),
               "--benchmark_repetitions=%d" % args.repetitions,
               "--benchmark_report_aggregates_only=true", "--benchmark_min_time=%g" % args.min_time,
               "--benchmark_out=" + path, "--benchmark_out_format=json"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    # ns, one quad per iteration
    return {name: bench["cpu_time"] for name, bench in benchmark_medians(path).items()}


def run_alloc(args):
    result = subprocess.run([os.path.join(args.build, "bench", "vantrel-bench-alloc")], capture_output=True,
                            text=True, check=True, timeout=300)
    rows = []
    for line in result.stdout.splitlines():
        if line.startswith("ALLOC "):
            rows.append(dict(field.partition("=")[::2] for field in line[6:].split(" ")))
    return rows


def dynamic_root(out):
    root = os.path.join(out, "dynamic-index")
    if os.path.exists(root):
        shutil.rmtree(root)
    shutil.copytree(os.path.join(ROOT, "assets"), os.path.join(root, "assets"))
    with open(os.path.join(root, "assets", "texture.frag"), "w") as file:
        file.write(DYNAMIC_FRAG)
    return root


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--frames", type=int, default=60, help="measured frames per peer process")
    parser.add_argument("--warmup", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=2, help="alternating runs of each peer")
    parser.add_argument("--repetitions", type=int, default=5, help="Google Benchmark repetitions")
    parser.add_argument("--min-time", type=float, default=0.2)
    parser.add_argument("--sections", default=",".join(SECTIONS),
                        help="comma-separated sections to run, of: %s" % ", ".join(SECTIONS))
    parser.add_argument("--bunnymark-only", action="store_true", help="the same as --sections bunnymark")
    parser.add_argument("--docs", default=os.path.join(ROOT, "docs", "benchmarks.md"),
                        help="the page whose tables the run replaces (its plots go to docs/bench/)")
    parser.add_argument("--no-docs", action="store_true", help="write build/bench/ only")
    args = parser.parse_args()
    chosen = ["bunnymark"] if args.bunnymark_only else [name for name in args.sections.split(",") if name]
    unknown = [name for name in chosen if name not in SECTIONS]
    if unknown:
        sys.exit("bench: no section %s; the sections are %s" % (", ".join(unknown), ", ".join(SECTIONS)))
    out = os.path.join(args.build, "bench")
    os.makedirs(out, exist_ok=True)
    log = open(os.path.join(out, "peers.log"), "w")
    # A run of some sections starts results.md afresh, so the file describes this run alone.
    open(os.path.join(out, "results.md"), "w").close()
    machine = machine_info(gl_version_of(args))
    results = os.path.join(out, "results.md")
    runs = []  # (section, the markdown it appended, the plots it wrote, when it started)
    for name in chosen:
        started, before = time.time(), os.path.getsize(results)
        SECTIONS[name](args, out, log, machine)
        with open(results, "rb") as file:
            file.seek(before)
            markdown = file.read().decode()
        plots = sorted(f for f in os.listdir(out) if f.endswith(".png") and os.path.getmtime(os.path.join(out, f)) >= started)
        runs.append((name, markdown, plots, started))
    print("bench: results in %s (results.md, bench.png)" % out)
    if not args.no_docs:
        settings = "--frames %d --rounds %d" % (args.frames, args.rounds)
        bench_docs.write(args.docs, out, machine, runs, ROOT, settings)
        print("bench: tables and plots of %s written into %s" % (", ".join(chosen), args.docs))


def gl_version_of(args):
    """The GL_VERSION string the vantrel frame peer reports, asked once with the smallest scene."""
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-frames")
    result = subprocess.run([vantrel, "--scene", "coloured", "--n", "1", "--textures", "1", "--frames", "1",
                             "--warmup", "0"], capture_output=True, text=True, timeout=300)
    for line in result.stdout.splitlines():
        if line.startswith("INFO gl_version="):
            return line[len("INFO gl_version="):]
    return ""


def run_frames(args, out, log, machine):
    """Queueing costs, allocations and the frame scenes of SCENES against SDL2."""
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-frames")
    sdl = os.path.join(args.build, "bench", "sdl-bench-frames")
    started = time.time()

    print("bench: queueing cost (Google Benchmark)", flush=True)
    queue = run_queue(args, out)
    print("bench: allocations", flush=True)
    allocs = run_alloc(args)

    print("bench: frames", flush=True)
    frames = {}  # (scene, n, textures, peer, form) -> record with pooled frames
    root = dynamic_root(out)

    for scene, n, textures, forms in SCENES:
        common = ["--scene", scene, "--n", str(n), "--textures", str(textures),
                  "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            record, info = run_peer(args, [vantrel] + common, log)
            pool_frames(frames, (scene, n, textures, "vantrel", ""), record)
            for form in forms:
                record, _ = run_peer(args, [sdl] + common + ["--form", form], log)
                pool_frames(frames, (scene, n, textures, "sdl", form), record)
            if scene in ("textured", "fill-textured") and textures == 64:
                record, _ = run_peer(args, [vantrel] + common + ["--root", root], log)
                pool_frames(frames, (scene, n, textures, "vantrel-dynamic", ""), record)
            if scene == "coloured" and n >= 10000:
                record, _ = run_peer(args, [vantrel] + common + ["--one-batch", "1"], log)
                pool_frames(frames, (scene, n, textures, "vantrel-one-batch", ""), record)
                env = dict(os.environ, MALLOC_TRIM_THRESHOLD_="268435456", MALLOC_TOP_PAD_="16777216")
                record, _ = run_peer(args, [vantrel] + common, log, env)
                pool_frames(frames, (scene, n, textures, "vantrel-no-trim", ""), record)
                record, _ = run_peer(args, [sdl] + common + ["--form", "geometry"], log, env)
                pool_frames(frames, (scene, n, textures, "sdl-no-trim", "geometry"), record)
        print("  %s: done" % label(scene, n, textures), flush=True)

    write_results(out, machine, queue, allocs, frames, time.time() - started)


def write_results(out, machine, queue, allocs, frames, seconds):
    lines = []
    add = lines.append
    add("# vantrel benchmarks")
    add("")
    add("Machine: %s, nproc %s, %s, LP_NUM_THREADS=%s, kernel %s. Run took %.0f s." % (
        machine["cpu"], machine["nproc"], machine["gl"], machine["lp_num_threads"], machine["kernel"], seconds))
    add("")
    add("## Queueing cost per quad (CPU, median of repetitions)")
    add("")
    add("| benchmark | ns per quad | vs floor |")
    add("|---|---:|---:|")
    floor = queue.get("BM_floor_quad")
    texture_floor = queue.get("BM_floor_texture_quad")
    # draw_sprite and draw_sprite_trans are calls, so each is set against its record written
    # inline behind a call.
    sprite_floor = queue.get("BM_floor_sprite")
    sprite_call_floor = queue.get("BM_floor_sprite_call")
    trans_call_floor = queue.get("BM_floor_sprite_trans_call")
    rows = [
        ("floor: inline 6 x 28-byte vertices", "BM_floor_quad", None),
        ("push_quad into a large batch (nothing flushes)", "BM_push_quad_large_batch", floor),
        ("draw_quad, GL stubbed (library only)", "BM_draw_quad/stubbed:1", floor),
        ("draw_quad, live (flush every 416)", "BM_draw_quad/stubbed:0", floor),
        ("draw_quad_trans, GL stubbed", "BM_draw_quad_trans/stubbed:1", floor),
        ("draw_quad_trans, live", "BM_draw_quad_trans/stubbed:0", floor),
        ("floor: inline 6 x 40-byte textured vertices", "BM_floor_texture_quad", None),
        ("draw_texture 1 texture, GL stubbed (library only)", "BM_draw_texture/textures:1/gl:1", texture_floor),
        ("draw_texture 1 texture, only glBindTextureUnit real", "BM_draw_texture/textures:1/gl:2", texture_floor),
        ("draw_texture 1 texture, live", "BM_draw_texture/textures:1/gl:0", texture_floor),
        ("draw_texture 64 textures, GL stubbed (library only)", "BM_draw_texture/textures:64/gl:1", texture_floor),
        ("draw_texture 64 textures, only glBindTextureUnit real", "BM_draw_texture/textures:64/gl:2", texture_floor),
        ("draw_texture 64 textures, live", "BM_draw_texture/textures:64/gl:0", texture_floor),
        ("glBindTextureUnit alone (per call)", "BM_bind_texture_unit", None),
        ("floor: inline one 52-byte sprite record", "BM_floor_sprite", None),
        ("floor: the same behind a non-inlined call", "BM_floor_sprite_call", sprite_floor),
        ("draw_sprite into the batch (nothing flushes)", "BM_draw_sprite_no_flush", sprite_call_floor),
        ("draw_sprite, GL stubbed (library only)", "BM_draw_sprite/stubbed:1", sprite_call_floor),
        ("draw_sprite, live", "BM_draw_sprite/stubbed:0", sprite_call_floor),
        ("floor: a transform's corners and the record, inline", "BM_floor_sprite_trans", None),
        ("floor: the same behind a non-inlined call", "BM_floor_sprite_trans_call", None),
        ("draw_sprite_trans, GL stubbed", "BM_draw_sprite_trans/stubbed:1", trans_call_floor),
        ("draw_sprite_trans, live", "BM_draw_sprite_trans/stubbed:0", trans_call_floor),
    ]
    for text, name, base in rows:
        value = queue.get(name)
        if value is None:
            continue
        ratio = "%.2fx" % (value / base) if base else ""
        add("| %s | %.1f | %s |" % (text, value, ratio))
    add("")
    add("| per flush | us |")
    add("|---|---:|")
    for text, name in [("flush_batch, 416 coloured quads", "BM_flush_416"),
                       ("flush_batch, 32 textured quads", "BM_flush_32_textured"),
                       ("flush_batches, empty frame (both batches)", "BM_empty_flush_batches")]:
        if name in queue:
            add("| %s | %.2f |" % (text, queue[name] / 1000.0))
    add("")
    add("## Heap allocations in one frame of 10k quads or sprites (after 5 warm-up frames)")
    add("")
    add("| quads | scope | allocations | operator new | bytes |")
    add("|---|---|---:|---:|---:|")
    for row in allocs:
        add("| %s | %s | %s | %s | %s |" % (row["quads"], row["scope"], row["allocations"], row["operator_new"],
                                           row["bytes"]))
    add("")
    add("scope library: queueing and flush_batches with the library's GL calls stubbed; queueing: the same "
        "with the driver; frame: the whole frame.")
    add("")
    add("## Whole frames, llvmpipe under Xvfb (ms; median and 95th percentile)")
    add("")
    add("| scene | vantrel median | p95 | draws | binds | SDL form | SDL median | p95 | draws | binds | "
        "vantrel/SDL | speed-up | same pixels |")
    add("|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|")
    plot_rows = []
    for scene, n, textures, forms in SCENES:
        v = frames.get((scene, n, textures, "vantrel", ""))
        if v is None:
            continue
        vm, vp = statistics.median(v["frames_ms"]), percentile(v["frames_ms"], 95)
        sdl_medians = []
        for form in forms:
            s = frames[(scene, n, textures, "sdl", form)]
            sm, sp = statistics.median(s["frames_ms"]), percentile(s["frames_ms"], 95)
            sdl_medians.append(sm)
            same = "yes" if s["pixels"] == v["pixels"] else "NO"
            add("| %s | %.2f | %.2f | %s | %s | %s | %.2f | %.2f | %s | %s | %.2f | %.2fx | %s |" % (
                label(scene, n, textures), vm, vp, v["draws"], v["binds"], form, sm, sp, s["draws"],
                s["binds"], vm / sm, sm / vm, same))
        plot_rows.append((label(scene, n, textures), vm, sdl_medians[0],
                          sdl_medians[1] if len(sdl_medians) > 1 else sdl_medians[0]))
    add("")
    add("Frames pooled over %d measured frames per peer and scene (alternating processes). "
        "speed-up = SDL median / vantrel median. Sprite scenes: GL_NEAREST set on vantrel's textures, as "
        "SDL2 samples nearest by default; every sprite is tinted white." % len(v["frames_ms"]))
    add("")
    add("## Textured fragment shader fill cost: switch + textureGrad (shipped) vs textures[v_slot]")
    add("")
    add("| scene | switch median | p95 | dynamic index median | p95 | switch/dynamic |")
    add("|---|---:|---:|---:|---:|---:|")
    for scene, n, textures, _ in SCENES:
        d = frames.get((scene, n, textures, "vantrel-dynamic", ""))
        if d is None:
            continue
        v = frames[(scene, n, textures, "vantrel", "")]
        vm, dm = statistics.median(v["frames_ms"]), statistics.median(d["frames_ms"])
        add("| %s | %.2f | %.2f | %.2f | %.2f | %.2fx |" % (label(scene, n, textures), vm,
                                                          percentile(v["frames_ms"], 95), dm,
                                                          percentile(d["frames_ms"], 95), vm / dm))
    add("")
    add("## What bounds the coloured frames: experiments beside the shipped library")
    add("")
    add("| scene | vantrel | one batch for the scene (1 draw) | vantrel, heap not trimmed | SDL geometry | "
        "SDL geometry, heap not trimmed |")
    add("|---|---:|---:|---:|---:|---:|")
    for scene, n, textures, _ in SCENES:
        one = frames.get((scene, n, textures, "vantrel-one-batch", ""))
        if one is None:
            continue
        keep = frames[(scene, n, textures, "vantrel-no-trim", "")]
        v = frames[(scene, n, textures, "vantrel", "")]
        s = frames[(scene, n, textures, "sdl", "geometry")]
        s_keep = frames[(scene, n, textures, "sdl-no-trim", "geometry")]
        add("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
            label(scene, n, textures), statistics.median(v["frames_ms"]), statistics.median(one["frames_ms"]),
            statistics.median(keep["frames_ms"]), statistics.median(s["frames_ms"]),
            statistics.median(s_keep["frames_ms"])))
    add("")
    add("One batch: coloured quads queued into a batch that holds the whole scene (an experiment; the "
        "library draws 416 per call). Heap not trimmed: MALLOC_TRIM_THRESHOLD_=256 MiB and "
        "MALLOC_TOP_PAD_=16 MiB, so the memory llvmpipe frees at each flush is not returned to the kernel "
        "and faulted in again.")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write(text)
    with open(os.path.join(out, "frames.dat"), "w") as file:
        file.write("# scene vantrel sdl_best sdl_typical (median ms)\n")
        for name, vm, best, typical in plot_rows:
            file.write('"%s" %.3f %.3f %.3f\n' % (name, vm, best, typical))
    plot(out, machine)
    print(text)


def plot(out, machine):
    if shutil.which("gnuplot") is None:
        print("bench: gnuplot not found, no plot")
        return
    script = """
set terminal pngcairo size 1100,560 font "sans,10" noenhanced
set output '%(png)s'
set title 'Median frame time, llvmpipe (LP_NUM_THREADS=%(threads)s), %(cpu)s' noenhanced
set ylabel 'ms per frame (log scale)'
set logscale y
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set xtics rotate by -30 scale 0
set key top left
set grid ytics
plot '%(dat)s' using 2:xtic(1) title 'vantrel', '' using 3 title 'SDL2 best form', '' using 4 title 'SDL2 typical form'
""" % {"png": os.path.join(out, "bench.png"), "dat": os.path.join(out, "frames.dat"),
       "threads": machine["lp_num_threads"], "cpu": machine["cpu"]}
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


# ---------------------------------------------------------------------------------------------
# The bunnymark: vantrel-bunnymark itself (the sprite renderer), the same world through vantrel's
# textured renderer, and SDL2's fastest and typical forms, every peer printing the example's line.

BUNNY_PEERS = [  # (key, label, command relative to the build tree, extra arguments)
    ("sprites", "vantrel sprites", ["vantrel-bunnymark"], []),
    ("textured", "vantrel textured", ["bench", "vantrel-bench-bunnymark-textured"], []),
    ("sdl-geometry", "SDL2 RenderGeometry", ["bench", "sdl-bench-bunnymark"], ["--form", "geometry"]),
    ("sdl-copy", "SDL2 RenderCopyF", ["bench", "sdl-bench-bunnymark"], ["--form", "copy"]),
]
BUNNY_COUNTS = [1000, 10000, 50000, 100000]
BUNNY_LINE = re.compile(r"^bunnymark: (\d+) bunnies, (\d+) frames, median ([0-9.]+) ms, p95 ([0-9.]+) ms, "
                        r"(\d+) draw calls$", re.M)
FRAME_BUDGET_MS = 1000.0 / 60.0


def run_bunnies(args, peer, n, frames, log):
    _, _, command, extra = peer
    command = [os.path.join(args.build, *command), "--bunnies", str(n), "--frames", str(frames)] + extra
    result = subprocess.run(command, capture_output=True, text=True, timeout=900, cwd=ROOT)
    log.write("$ %s\n%s%s\n" % (" ".join(command), result.stdout, result.stderr))
    log.flush()
    match = BUNNY_LINE.search(result.stdout)
    if result.returncode != 0 or match is None:
        sys.exit("bench: %s failed (%d):\n%s" % (command[0], result.returncode, result.stderr[-2000:]))
    return float(match.group(3)), float(match.group(4)), int(match.group(5))


def bunny_frames(n):
    # Fewer frames where a frame is long, so that 100k bunnies cost seconds, not minutes.
    return 60 if n <= 10000 else 30 if n <= 50000 else 20


def most_bunnies_at_60(args, peer, log):
    """Steps the count up by a quarter until the median frame misses 16.7 ms, then halves the last
    step four times; returns the largest count seen under the budget and its median."""
    best, best_ms, n = 0, 0.0, 500
    while True:
        median, _, _ = run_bunnies(args, peer, n, 30, log)
        if median >= FRAME_BUDGET_MS:
            break
        best, best_ms, n = n, median, int(n * 1.25)
        if n > 2000000:
            return best, best_ms
    low, high = best, n
    for _ in range(4):
        middle = (low + high) // 2
        median, _, _ = run_bunnies(args, peer, middle, 30, log)
        if median < FRAME_BUDGET_MS:
            low, best, best_ms = middle, middle, median
        else:
            high = middle
    return best, best_ms


def run_bunnymark(args, out, log, machine):
    print("bench: bunnymark", flush=True)
    started = time.time()
    rows = {}  # (peer key, n) -> (median, p95, draws): medians over alternating rounds
    for n in BUNNY_COUNTS:
        rounds = {peer[0]: [] for peer in BUNNY_PEERS}
        for _ in range(args.rounds):
            for peer in BUNNY_PEERS:
                rounds[peer[0]].append(run_bunnies(args, peer, n, bunny_frames(n), log))
        for key, runs in rounds.items():
            rows[(key, n)] = (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
                              runs[-1][2])
        print("  %d bunnies: done" % n, flush=True)
    most = {}
    for peer in BUNNY_PEERS:
        most[peer[0]] = most_bunnies_at_60(args, peer, log)
        print("  %s: %d bunnies at 60 fps" % (peer[1], most[peer[0]][0]), flush=True)
    write_bunnymark(out, machine, rows, most, time.time() - started)
    capture_bunnymark_window(args, out)


def write_bunnymark(out, machine, rows, most, seconds):
    lines = []
    add = lines.append
    add("## Bunnymark (ms per frame; median and 95th percentile; physics to glFinish, swap outside)")
    add("")
    add("800x600, 32x32 bunnies from assets/bunnies.png (nearest sampling on every peer), random tints, "
        "seed 1. Run took %.0f s, LP_NUM_THREADS=%s." % (seconds, machine["lp_num_threads"]))
    add("")
    add("| bunnies | vantrel sprites | draws | vantrel textured | draws | SDL2 RenderGeometry | draws | "
        "SDL2 RenderCopyF | draws | sprites vs geometry | sprites vs copy | sprites vs textured |")
    add("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n in BUNNY_COUNTS:
        cells = []
        for key in ("sprites", "textured", "sdl-geometry", "sdl-copy"):
            median, p95, draws = rows[(key, n)]
            cells.append("%.2f (%.2f) | %d" % (median, p95, draws))
        sprites = rows[("sprites", n)][0]
        add("| %d | %s | %.2fx | %.2fx | %.2fx |" % (n, " | ".join(cells), rows[("sdl-geometry", n)][0] / sprites,
                                                   rows[("sdl-copy", n)][0] / sprites,
                                                   rows[("textured", n)][0] / sprites))
    add("")
    add("Ratios: the other peer's median over vantrel sprites' (above 1: vantrel sprites faster). Medians "
        "and p95s are the medians over alternating rounds.")
    add("")
    add("| most bunnies at 60 fps (median under 16.7 ms) | bunnies | median ms | vs SDL2 RenderGeometry |")
    add("|---|---:|---:|---:|")
    for key, label_text, _, _ in BUNNY_PEERS:
        count, median = most[key]
        add("| %s | %d | %.2f | %.2fx |" % (label_text, count, median, count / max(1, most["sdl-geometry"][0])))
    add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "bunnymark.md"), "w") as file:
        file.write(text)
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    with open(os.path.join(out, "bunnymark.dat"), "w") as file:
        file.write("# bunnies %s (median ms)\n" % " ".join(peer[0] for peer in BUNNY_PEERS))
        for n in BUNNY_COUNTS:
            file.write("%d %s\n" % (n, " ".join("%.3f" % rows[(peer[0], n)][0] for peer in BUNNY_PEERS)))
    plot_bunnymark(out, machine)
    print(text)


def plot_bunnymark(out, machine):
    if shutil.which("gnuplot") is None:
        print("bench: gnuplot not found, no bunnymark plot")
        return
    series = ", ".join("'%s' using 1:%d with linespoints lw 2 pt 7 title '%s'" % (
        os.path.join(out, "bunnymark.dat"), column + 2, peer[1]) for column, peer in enumerate(BUNNY_PEERS))
    script = """
set terminal pngcairo size 900,560 font "sans,10" noenhanced
set output '%(png)s'
set title 'Bunnymark: median frame time, llvmpipe (LP_NUM_THREADS=%(threads)s), %(cpu)s' noenhanced
set xlabel 'bunnies (log scale)'
set ylabel 'ms per frame (log scale)'
set logscale xy
set grid xtics ytics mxtics mytics
set key top left
set xrange [700:140000]
plot %(series)s, %(budget)f with lines dt 2 lc rgb 'gray40' title '60 fps (16.7 ms)'
""" % {"png": os.path.join(out, "bunnymark.png"), "threads": machine["lp_num_threads"], "cpu": machine["cpu"],
       "series": series, "budget": FRAME_BUDGET_MS}
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def capture_bunnymark_window(args, out):
    """The windowed bunnymark, 2000 bunnies, captured with ImageMagick's import once its title has
    changed twelve times, about three seconds in: the bunnies leave the corner together and take a
    few hundred frames to spread over the window."""
    path = os.path.join(out, "bunnymark-window.png")
    process = subprocess.Popen([os.path.join(args.build, "vantrel-bunnymark"), "--bunnies", "2000"], cwd=ROOT,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        titles, window, deadline = [], None, time.time() + 120
        while len(titles) < 12 and time.time() < deadline and process.poll() is None:
            found = subprocess.run(["xdotool", "search", "--pid", str(process.pid), "--name", "^vantrel bunnymark:"],
                                   capture_output=True, text=True)
            if found.stdout.split():
                window = found.stdout.split()[0]
                name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
                if not titles or titles[-1] != name.stdout.strip():
                    titles.append(name.stdout.strip())
            time.sleep(0.05)
        if window is None or len(titles) < 12:
            print("bench: no bunnymark window to capture")
            return
        subprocess.run(["import", "-window", window, path], check=True, timeout=60)
        print("bench: bunnymark window in %s (%s)" % (path, titles[-1]))
    finally:
        process.terminate()
        process.wait(timeout=60)

# Text (bench/text_vantrel.cpp, bench/text_sdl.cpp, bench/text_bench.cpp): (scene, label, peers),
# each peer (key, program, form, description).
TEXT_SCENES = [
    ("screen", "changing full screen: 60 lines x 100 characters, digits changing every frame (6000 glyphs)", [
        ("vantrel", "vantrel-bench-text", "", "vantrel draw_text, a call a line"),
        ("sdl-usual", "sdl-bench-text", "usual", "SDL2_ttf usual: a surface and a texture a line, every frame"),
        ("sdl-glyphs", "sdl-bench-text", "glyphs", "SDL2_ttf best: a cached texture a glyph, copied glyph by glyph"),
        ("vantrel-shape-only", "vantrel-bench-text", "shape-only", "vantrel measure_text only (the shaping's share)"),
        ("vantrel-empty", "vantrel-bench-text", "empty", "empty frame (clear, flush, glFinish)"),
    ]),
    ("hud", "static HUD: 10 lines x 50 characters (500 glyphs)", [
        ("vantrel", "vantrel-bench-text", "", "vantrel draw_text, a call a line"),
        ("sdl-usual", "sdl-bench-text", "usual", "SDL2_ttf usual: a surface and a texture a line, every frame"),
        ("sdl-cached-lines", "sdl-bench-text", "cached-lines", "SDL2_ttf best: each line rendered once, its texture kept"),
        ("sdl-glyphs", "sdl-bench-text", "glyphs", "SDL2_ttf: a cached texture a glyph, copied glyph by glyph"),
    ]),
]


def run_text_cost(args, out):
    """Google Benchmark medians of the text costs (ns per item: a glyph, a string or a sprite)."""
    path = os.path.join(out, "text_cost.json")
    command = [os.path.join(args.build, "bench", "vantrel-bench-text-cost"),
               "--benchmark_repetitions=%d" % args.repetitions, "--benchmark_report_aggregates_only=true",
               "--benchmark_min_time=%g" % args.min_time, "--benchmark_out=" + path,
               "--benchmark_out_format=json"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900,
                   cwd=ROOT)
    return {name: (bench["cpu_time"], 1e9 / bench["items_per_second"])
            for name, bench in benchmark_medians(path).items()}


def run_text(args, out, log, machine):
    """The two text scenes against SDL2_ttf on SDL2's renderer, peers alternating, and the costs."""
    print("bench: text", flush=True)
    started = time.time()
    results = {}  # (scene, key) -> pooled record
    for scene, _, peers in TEXT_SCENES:
        for _ in range(args.rounds):
            for key, program, form, _ in peers:
                command = [os.path.join(args.build, "bench", program), "--scene", scene,
                           "--frames", str(args.frames), "--warmup", str(args.warmup)]
                if form:
                    command += ["--form", form]
                record, info = run_peer(args, command, log)
                record["sdl_ttf"] = info.get("sdl_ttf", "")
                if (scene, key) in results:
                    results[(scene, key)]["frames_ms"] += record["frames_ms"]
                else:
                    results[(scene, key)] = record
        print("  %s: done" % scene, flush=True)
    print("bench: text cost (Google Benchmark)", flush=True)
    cost = run_text_cost(args, out)
    write_text(out, machine, results, cost, time.time() - started)


def write_text(out, machine, results, cost, seconds):
    lines = []
    add = lines.append
    add("## Text (ms per frame; median and 95th percentile; clear to glFinish, swap outside)")
    add("")
    add("1000x800, DejaVu Sans at 11 px, white on black, a draw_text call a line. SDL2_ttf %s on SDL2's "
        "OpenGL renderer (batching on). %d frames a peer, peers alternating. Run took %.0f s, "
        "LP_NUM_THREADS=%s, %s." % (results[("hud", "sdl-usual")]["sdl_ttf"],
                                    len(results[("hud", "sdl-usual")]["frames_ms"]), seconds,
                                    machine["lp_num_threads"], machine["cpu"]))
    for scene, title, peers in TEXT_SCENES:
        add("")
        add("### " + title)
        add("")
        add("| peer | median | p95 | draw calls | SDL2_ttf usual / this |")
        add("|---|---:|---:|---:|---:|")
        usual = statistics.median(results[(scene, "sdl-usual")]["frames_ms"])
        for key, _, _, description in peers:
            record = results[(scene, key)]
            median = statistics.median(record["frames_ms"])
            add("| %s | %.2f | %.2f | %s | %.2fx |" % (description, median, percentile(record["frames_ms"], 95),
                                                     record["draws"], usual / median))
    add("")
    add("### CPU cost of text beside draw_sprite (GL entry points of a flush stubbed; median ns)")
    add("")
    add("| case | per call | per glyph or sprite |")
    add("|---|---:|---:|")
    for name, (per_call, per_item) in cost.items():
        add("| %s | %.0f | %.1f |" % (name, per_call, per_item))
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n".join(lines) + "\n\n")
    print("\n".join(lines))


# Paragraphs (bench/paragraph_vantrel.cpp, bench/paragraph_sdl.cpp): (key, program, form, description).
PARAGRAPH_PEERS = [
    ("vantrel", "vantrel-bench-paragraph", "", "vantrel draw_paragraph"),
    ("sdl-wrapped", "sdl-bench-paragraph", "", "SDL2_ttf TTF_RenderUTF8_Blended_Wrapped, a texture a frame"),
    ("vantrel-measure-paragraph", "vantrel-bench-paragraph", "measure-paragraph",
     "vantrel measure_paragraph only (breaking, bidi, shaping)"),
    ("vantrel-measure-text", "vantrel-bench-paragraph", "measure-text",
     "vantrel measure_text of the same glyphs as one line (shaping)"),
    ("vantrel-empty", "vantrel-bench-paragraph", "empty", "empty frame (clear, flush, glFinish)"),
]


def run_paragraphs(args, out, log, machine):
    """A changing 2000-character paragraph wrapped at 400 px, beside SDL2_ttf's wrapped form."""
    print("bench: paragraphs", flush=True)
    started = time.time()
    results = {}
    for _ in range(args.rounds):
        for key, program, form, _ in PARAGRAPH_PEERS:
            command = [os.path.join(args.build, "bench", program), "--frames", str(args.frames),
                       "--warmup", str(args.warmup)]
            if form:
                command += ["--form", form]
            record, info = run_peer(args, command, log)
            record["sdl_ttf"] = info.get("sdl_ttf", "")
            if key in results:
                results[key]["frames_ms"] += record["frames_ms"]
            else:
                results[key] = record
    empty = statistics.median(results["vantrel-empty"]["frames_ms"])
    glyphs = int(results["vantrel"]["glyphs"])
    lines = ["## Paragraphs (ms per frame; median and 95th percentile; clear to glFinish, swap outside)", "",
             "1000x800, DejaVu Sans at 14 px, %d characters changing every frame, wrapped at 400 px. SDL2_ttf %s "
             "on SDL2's OpenGL renderer. %d frames a peer, peers alternating. Run took %.0f s, LP_NUM_THREADS=%s, %s."
             % (glyphs, results["sdl-wrapped"]["sdl_ttf"], len(results["vantrel"]["frames_ms"]),
                time.time() - started, machine["lp_num_threads"], machine["cpu"]), "",
             "| peer | median | p95 | draw calls | SDL2_ttf / this | ns a glyph past the empty frame |",
             "|---|---:|---:|---:|---:|---:|"]
    sdl = statistics.median(results["sdl-wrapped"]["frames_ms"])
    for key, _, _, description in PARAGRAPH_PEERS:
        record = results[key]
        median = statistics.median(record["frames_ms"])
        lines.append("| %s | %.2f | %.2f | %s | %.2fx | %.0f |" % (
            description, median, percentile(record["frames_ms"], 95), record["draws"], sdl / median,
            (median - empty) * 1e6 / glyphs))
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n".join(lines) + "\n\n")
    print("\n".join(lines))


# ---------------------------------------------------------------------------------------------
# Canvas state: additive particles, the bunnymark through a render target and the opaque fill with
# blending on and off, vantrel beside SDL2's two forms, alternating processes.

CANVAS_SCENES = [  # (scene, n, label, vantrel forms, what SDL2 draws with)
    ("particles", 10000, "10k additive 8x8 particles", ["alpha"], "SDL_BLENDMODE_ADD"),
    ("target-bunnies", 10000, "10k bunnies into a 400x300 target, scaled to 800x600", ["alpha"],
     "SDL_SetRenderTarget"),
    ("opaque-fill", 416, "416 opaque 64x64 sprites", ["rgba", "rgb"], "SDL_BLENDMODE_NONE"),
]
CANVAS_FORMS = {"alpha": "as shipped", "rgba": "RGBA8 texture: blended",
                "rgb": "RGB8 texture: an opaque run, unblended"}


def run_canvas(args, out, log, machine):
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-canvas")
    sdl = os.path.join(args.build, "bench", "sdl-bench-canvas")
    print("bench: canvas", flush=True)
    started = time.time()
    frames = {}  # (scene, peer, form) -> pooled frame times, and the draws of the last run

    def pool(key, record):
        entry = frames.setdefault(key, {"frames_ms": [], "draws": record["draws"], "pixels": record["pixels"]})
        entry["frames_ms"] += record["frames_ms"]

    def same_pixels(a, b):
        """Within 2 of 255 a channel: the peers round blending alike but not always the same way."""
        x, y = bytes.fromhex(a.replace(":", "")), bytes.fromhex(b.replace(":", ""))
        return len(x) == len(y) and all(abs(p - q) <= 2 for p, q in zip(x, y))

    for scene, n, _, forms, _ in CANVAS_SCENES:
        common = ["--scene", scene, "--n", str(n), "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            for form in forms:
                record, _ = run_peer(args, [vantrel] + common + ["--form", form], log)
                pool((scene, "vantrel", form), record)
            for form in ("geometry", "copy"):
                record, _ = run_peer(args, [sdl] + common + ["--form", form], log)
                pool((scene, "sdl", form), record)
        print("  %s: done" % scene, flush=True)

    lines = []
    add = lines.append
    add("## Canvas state (ms per frame; median and 95th percentile; clear to glFinish, swap outside)")
    add("")
    add("800x600, nearest sampling on every peer. SDL2 forms: geometry, one SDL_RenderGeometry per texture "
        "and frame; copy, SDL_RenderCopyF per sprite. Run took %.0f s, LP_NUM_THREADS=%s." % (
            time.time() - started, machine["lp_num_threads"]))
    add("")
    add("| scene | vantrel | median | p95 | draws | SDL2 geometry | p95 | draws | SDL2 copy | p95 | draws | "
        "vs geometry | vs copy | same pixels |")
    add("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for scene, _, text, forms, sdl_mode in CANVAS_SCENES:
        g, c = frames[(scene, "sdl", "geometry")], frames[(scene, "sdl", "copy")]
        gm, cm = statistics.median(g["frames_ms"]), statistics.median(c["frames_ms"])
        for form in forms:
            v = frames[(scene, "vantrel", form)]
            vm = statistics.median(v["frames_ms"])
            same = "yes" if same_pixels(v["pixels"], g["pixels"]) and same_pixels(v["pixels"], c["pixels"]) else "NO"
            add("| %s (SDL2: %s) | %s | %.2f | %.2f | %s | %.2f | %.2f | %s | %.2f | %.2f | %s | %.2fx | %.2fx | %s |" % (
                text, sdl_mode, CANVAS_FORMS[form], vm, percentile(v["frames_ms"], 95), v["draws"], gm,
                percentile(g["frames_ms"], 95), g["draws"], cm, percentile(c["frames_ms"], 95), c["draws"],
                gm / vm, cm / vm, same))
    add("")
    add("vs: SDL2's median over vantrel's (above 1: vantrel faster). vantrel's draws are frame_stats' (its empty "
        "coloured and textured batches included); SDL2's are the GL draw calls its renderer made. Same pixels: the "
        "centres of the last eight sprites, read back after one more frame, within 2 of 255 on both SDL2 forms.")
    add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    print(text)


# ---------------------------------------------------------------------------------------------
# Shapes: lines, circles, outlines and a plot through vantrel's shapes (on the sprite batch) and
# through SDL2's best forms for the same scene, alternately; then the queueing cost per line and
# per segment against the inline floor.

SHAPE_SCENES = [  # (scene, label, SDL forms: the best first)
    ("lines-1px", "10k lines, 1 px, random angles", ["geometry", "drawline"]),
    ("lines-2px", "10k lines, 2 px, random angles", ["geometry"]),
    ("circles", "1000 filled circles, r 20", ["geometry"]),
    ("outlines", "1000 circle outlines, r 20, 2 px", ["geometry"]),
    ("plot", "polyline of 10k points, 1 px", ["geometry", "drawlines"]),
]

# Smooth shapes: vantrel's default against SDL2's geometry (hard-edged: SDL2 has no anti-aliasing
# of its own) and cairo's image surface (anti-aliased, on the CPU), with vantrel hard-edged beside.
SMOOTH_SCENES = [  # (scene, label)
    ("circles-4-60", "1000 filled circles, r 4 to 60"),
    ("circles", "1000 filled circles, r 20"),
    ("lines-2px", "10k lines, 2 px, random angles"),
    ("plot", "polyline of 10k points, 1 px"),
]

SHAPE_QUEUE_ROWS = [  # (label, benchmark, counter, floor benchmark)
    ("floor: one line's record written inline", "BM_floor_line", "per_line", None),
    ("draw_line, batch kept from flushing", "BM_draw_line/gl:2", "per_line", "BM_floor_line"),
    ("draw_line, GL stubbed (library only)", "BM_draw_line/gl:1", "per_line", "BM_floor_line"),
    ("draw_line, live", "BM_draw_line/gl:0", "per_line", "BM_floor_line"),
    ("floor: a circle's fan records from a unit-circle table", "BM_floor_circle", "per_segment", None),
    ("draw_circle r 20, batch kept from flushing", "BM_draw_circle/gl:2", "per_segment", "BM_floor_circle"),
    ("draw_circle r 20, GL stubbed (library only)", "BM_draw_circle/gl:1", "per_segment", "BM_floor_circle"),
    ("draw_circle r 20, live", "BM_draw_circle/gl:0", "per_segment", "BM_floor_circle"),
    ("floor: a plot as one quad a segment, no joins", "BM_floor_plot", "per_segment", None),
    ("draw_polyline 10k points, GL stubbed (library only)", "BM_draw_polyline/gl:1", "per_segment", "BM_floor_plot"),
    ("draw_polyline 10k points, live", "BM_draw_polyline/gl:0", "per_segment", "BM_floor_plot"),
]


def run_shapes(args, out, log, machine):
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-shapes")
    sdl = os.path.join(args.build, "bench", "sdl-bench-shapes")
    started = time.time()
    print("bench: shapes", flush=True)
    frames = {}  # (scene, peer, form) -> record with pooled frames
    for scene, text, forms in SHAPE_SCENES:
        common = ["--scene", scene, "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            record, info = run_peer(args, [vantrel] + common, log)
            segments = info["fill_segments" if scene == "circles" else "segments"]
            runs = [((scene, "vantrel", ""), record)]
            record, _ = run_peer(args, [vantrel] + common + ["--samples", "4"], log)
            runs.append(((scene, "vantrel-msaa", ""), record))
            for form in forms:
                record, _ = run_peer(args, [sdl] + common + ["--form", form, "--segments", segments], log)
                runs.append(((scene, "sdl", form), record))
            for key, record in runs:
                pool_frames(frames, key, record)
        print("  %s: done" % text, flush=True)

    cairo = os.path.join(args.build, "bench", "cairo-bench-shapes")
    for scene, text in SMOOTH_SCENES:
        common = ["--scene", scene, "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            runs = []
            record, info = run_peer(args, [vantrel] + common, log)
            runs.append(((scene, "smooth", ""), record))
            segments = info["fill_segments" if scene == "circles" else "segments"]
            record, _ = run_peer(args, [vantrel] + common + ["--form", "hard"], log)
            runs.append(((scene, "hard", ""), record))
            record, _ = run_peer(args, [sdl] + common + ["--form", "geometry", "--segments", segments], log)
            runs.append(((scene, "smooth-sdl", ""), record))
            record, _ = run_peer(args, [cairo] + common, log)
            runs.append(((scene, "cairo", ""), record))
            for key, record in runs:
                pool_frames(frames, key, record)
        print("  smooth %s: done" % text, flush=True)

    print("bench: shape queueing cost (Google Benchmark)", flush=True)
    path = os.path.join(out, "shapes-queue.json")
    command = [os.path.join(args.build, "bench", "vantrel-bench-shapes-queue"),
               "--benchmark_repetitions=%d" % args.repetitions, "--benchmark_report_aggregates_only=true",
               "--benchmark_min_time=%g" % args.min_time, "--benchmark_out=" + path,
               "--benchmark_out_format=json"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    queue = benchmark_medians(path)  # run name -> {counter: seconds per item}, medians

    lines = []
    add = lines.append
    add("## Shapes (ms per frame; median and 95th percentile)")
    add("")
    add("Machine: %s, nproc %s, %s, LP_NUM_THREADS=%s. Run took %.0f s. 800x600, opaque random colours on "
        "black, no multisampling; circles use the segment count vantrel picks (SDL2 is given the same)." % (
            machine["cpu"], machine["nproc"], machine["gl"], machine["lp_num_threads"], time.time() - started))
    add("")
    add("| scene | vantrel median | p95 | draws | lit pixels | SDL form | SDL median | p95 | draws | lit pixels | "
        "speed-up |")
    add("|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|")
    for scene, text, forms in SHAPE_SCENES:
        v = frames[(scene, "vantrel", "")]
        vm, vp = statistics.median(v["frames_ms"]), percentile(v["frames_ms"], 95)
        for form in forms:
            s = frames[(scene, "sdl", form)]
            sm, sp = statistics.median(s["frames_ms"]), percentile(s["frames_ms"], 95)
            add("| %s | %.2f | %.2f | %s | %s | %s | %.2f | %.2f | %s | %s | %.2fx |" % (
                text, vm, vp, v["draws"], v["lit"], form, sm, sp, s["draws"], s["lit"], sm / vm))
    add("")
    add("| scene | vantrel, no samples | vantrel, 4 samples | cost of the samples |")
    add("|---|---:|---:|---:|")
    for scene, text, _ in SHAPE_SCENES:
        vm = statistics.median(frames[(scene, "vantrel", "")]["frames_ms"])
        mm = statistics.median(frames[(scene, "vantrel-msaa", "")]["frames_ms"])
        add("| %s | %.2f | %.2f | %.2fx |" % (text, vm, mm, mm / vm))
    add("")
    add("speed-up = SDL median / vantrel median (above 1: vantrel faster). vantrel's draws include the two "
        "empty flushes of the coloured and textured batches the benchmark window sets up. Lit pixels: those "
        "not black in the last frame, so the peers' coverage can be compared.")
    add("")
    add("### Smooth shapes beside SDL2's hard-edged geometry and cairo's anti-aliased image surface")
    add("")
    add("| scene | vantrel smooth | p95 | draws | vantrel hard-edged | SDL2 RenderGeometry (hard) | cairo image "
        "surface (smooth) | vs SDL2 | vs cairo |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for scene, text in SMOOTH_SCENES:
        v = frames[(scene, "smooth", "")]
        vm, vp = statistics.median(v["frames_ms"]), percentile(v["frames_ms"], 95)
        hm = statistics.median(frames[(scene, "hard", "")]["frames_ms"])
        sm = statistics.median(frames[(scene, "smooth-sdl", "")]["frames_ms"])
        cm = statistics.median(frames[(scene, "cairo", "")]["frames_ms"])
        add("| %s | %.2f | %.2f | %s | %.2f | %.2f | %.2f | %.2fx | %.2fx |" % (
            text, vm, vp, v["draws"], hm, sm, cm, sm / vm, cm / vm))
    add("")
    add("vs SDL2 and vs cairo: their median over vantrel's smooth median (above 1: vantrel faster). The polyline "
        "is smooth too: exact slabs for its segments, geometry with a fringe for its joins.")
    add("")
    add("| queueing (CPU, median of repetitions) | ns per item | vs floor |")
    add("|---|---:|---:|")
    for text, name, counter, floor in SHAPE_QUEUE_ROWS:
        if name not in queue:
            continue
        value = queue[name][counter] * 1e9
        ratio = "%.2fx" % (value / (queue[floor][counter] * 1e9)) if floor in queue else ""
        add("| %s (%s) | %.1f | %s |" % (text, counter.replace("_", " "), value, ratio))
    add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    print(text)


# ---------------------------------------------------------------------------------------------
# Meshes: geometry that stays on the GPU (a sprite mesh, a tile map) beside the same drawn every
# frame through the queue, and beside SDL2 drawing it every frame.

MESH_SCENES = [  # (scene, n, label, vantrel forms: the stored one first, then the queued one)
    ("static", 50000, "50k static 4x4 sprites", ["mesh", "queued"]),
    ("tile-map", 0, "4096x4096 map of 16x16 tiles, scrolled and zoomed (0.75-1.75)", ["map", "sprites"]),
]
MESH_FORMS = {"mesh": "sprite mesh", "queued": "draw_sprite each", "map": "draw_tile_map",
              "sprites": "visible tiles, draw_sprite each"}


def run_meshes(args, out, log, machine):
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-meshes")
    sdl = os.path.join(args.build, "bench", "sdl-bench-meshes")
    print("bench: meshes", flush=True)
    started = time.time()
    frames = {}  # (scene, peer, form) -> pooled frame times, the last run's counts and pixels

    def pool(key, record, info):
        entry = frames.setdefault(key, {"frames_ms": [], "cpu_us": []})
        entry["frames_ms"] += record["frames_ms"]
        entry.update(draws=record["draws"], pixels=record["pixels"], bytes=info.get("bytes_uploaded", ""))
        if "library_cpu_us" in info:
            entry["cpu_us"].append(float(info["library_cpu_us"]))

    for scene, n, _, forms in MESH_SCENES:
        common = ["--scene", scene, "--n", str(n), "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            for form in forms:
                record, info = run_peer(args, [vantrel] + common + ["--form", form], log)
                pool((scene, "vantrel", form), record, info)
            for form in ("geometry", "copy"):
                record, info = run_peer(args, [sdl] + common + ["--form", form], log)
                pool((scene, "sdl", form), record, info)
        print("  %s: done" % scene, flush=True)

    lines = []
    add = lines.append
    add("## Meshes and tile maps (ms per frame; median and 95th percentile; clear to glFinish, swap outside)")
    add("")
    add("800x600, nearest sampling on every peer. SDL2 forms: geometry, one SDL_RenderGeometry of everything "
        "(for the map: of the visible tiles, which the peer culls itself) with its vertices written each frame; "
        "copy, SDL_RenderCopyF per sprite or tile. Machine: %s, nproc %s, %s, LP_NUM_THREADS=%s. Run took %.0f s." % (
            machine["cpu"], machine["nproc"], machine["gl"], machine["lp_num_threads"], time.time() - started))
    add("")
    add("| scene | vantrel | median | p95 | draws | bytes up a frame | library CPU us a frame | SDL2 geometry | p95 | "
        "SDL2 copy | p95 | vs geometry | vs copy | same pixels |")
    add("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    summary = {}
    for scene, _, text, forms in MESH_SCENES:
        g, c = frames[(scene, "sdl", "geometry")], frames[(scene, "sdl", "copy")]
        gm, cm = statistics.median(g["frames_ms"]), statistics.median(c["frames_ms"])
        for form in forms:
            v = frames[(scene, "vantrel", form)]
            vm = statistics.median(v["frames_ms"])
            cpu = statistics.median(v["cpu_us"])
            summary[(scene, form)] = (vm, cpu)
            same = "yes" if v["pixels"] == g["pixels"] and v["pixels"] == c["pixels"] else "NO"
            add("| %s | %s | %.2f | %.2f | %s | %s | %.1f | %.2f | %.2f | %.2f | %.2f | %.2fx | %.2fx | %s |" % (
                text, MESH_FORMS[form], vm, percentile(v["frames_ms"], 95), v["draws"], v["bytes"], cpu, gm,
                percentile(g["frames_ms"], 95), cm, percentile(c["frames_ms"], 95), gm / vm, cm / vm, same))
    add("")
    mesh, queued = summary[("static", "mesh")], summary[("static", "queued")]
    tiles, visible = summary[("tile-map", "map")], summary[("tile-map", "sprites")]
    add("The stored forms against the queued ones: the mesh's library CPU time is %.3f of the queued "
        "sprites' (%.1f against %.1f us); the tile map's frame is %.2f of the visible tiles queued (%.2f against "
        "%.2f ms)." % (mesh[1] / queued[1], mesh[1], queued[1], tiles[0] / visible[0], tiles[0], visible[0]))
    add("")
    add("vs: SDL2's median over vantrel's (above 1: vantrel faster). draws are frame_stats' for vantrel (its empty "
        "coloured and textured batches included), the GL draw calls of SDL2's renderer otherwise. bytes up: "
        "frame_stats().bytes_uploaded of the last measured frame. Library CPU: the thread's CPU time for the same "
        "frames with every GL draw, upload and bind stubbed out (the library's own work). Same pixels: eight "
        "points read back after one more frame, exactly equal.")
    add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    print(text)


# ---------------------------------------------------------------------------------------------
# A program's own pixels: a texture streamed every frame and the window read back, through vantrel
# and through SDL2's streaming texture and SDL_RenderReadPixels, alternately; then the memory of
# make-and-free cycles, from the test suite's probe.

PIXEL_SCENES = [  # (scene, label, SDL2's form)
    ("stream", "512x512 texture replaced and drawn every frame", "SDL_UpdateTexture of a streaming texture"),
    ("readback", "512x512 texture drawn, 800x600 window read back", "SDL_RenderReadPixels"),
]

PIXEL_CYCLES = [("texture", 100000, "create_texture 256x256, drawn, free_texture"),
                ("target", 10000, "create_render_target 512x512, drawn into and drawn, free_render_target"),
                ("font", 10000, "load_font_memory DejaVu Sans 16 px, text drawn, free_font")]


def run_pixels(args, out, log, machine):
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-pixels")
    sdl = os.path.join(args.build, "bench", "sdl-bench-pixels")
    started = time.time()
    print("bench: pixels", flush=True)
    frames = {}  # (scene, peer) -> record with pooled frames
    for scene, text, _ in PIXEL_SCENES:
        common = ["--scene", scene, "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            for peer, program in (("vantrel", vantrel), ("sdl", sdl)):
                record, _ = run_peer(args, [program] + common, log)
                if (scene, peer) in frames:
                    frames[(scene, peer)]["frames_ms"] += record["frames_ms"]
                else:
                    frames[(scene, peer)] = record
        print("  %s: done" % text, flush=True)

    cycles = []
    probe = os.path.join(args.build, "tests", "pixels", "pixels_probe")
    if os.path.exists(probe):
        for kind, count, text in PIXEL_CYCLES:
            result = subprocess.run([probe, "cycle", kind, str(count)], cwd=ROOT, capture_output=True,
                                    text=True, timeout=900)
            figures = {}
            for when in ("half", "end"):
                found = re.search(r"\[probe\] %s rss_kb=(\d+) textures=(\d+) framebuffers=(\d+)" % when,
                                  result.stdout)
                if found:
                    figures[when] = [int(x) for x in found.groups()]
            if len(figures) == 2:
                cycles.append((text, count, figures["half"], figures["end"]))
        print("  cycles: done", flush=True)

    lines = []
    add = lines.append
    add("## A program's own pixels (ms per frame; median and 95th percentile; clear to glFinish, swap outside)")
    add("")
    add("Machine: %s, nproc %s, %s, LP_NUM_THREADS=%s. Run took %.0f s. 800x600, nearest sampling on both "
        "peers; the two frames of pixels are made before the clock runs." % (
            machine["cpu"], machine["nproc"], machine["gl"], machine["lp_num_threads"], time.time() - started))
    add("")
    add("| scene | vantrel median | p95 | draws | SDL2 form | SDL2 median | p95 | draws | speed-up | same pixels |")
    add("|---|---:|---:|---:|---|---:|---:|---:|---:|---|")
    for scene, text, form in PIXEL_SCENES:
        v, s = frames[(scene, "vantrel")], frames[(scene, "sdl")]
        vm, sm = statistics.median(v["frames_ms"]), statistics.median(s["frames_ms"])
        add("| %s | %.2f | %.2f | %s | %s | %.2f | %.2f | %s | %.2fx | %s |" % (
            text, vm, percentile(v["frames_ms"], 95), v["draws"], form, sm, percentile(s["frames_ms"], 95),
            s["draws"], sm / vm, "yes" if v["pixels"] == s["pixels"] else "NO"))
    add("")
    add("speed-up = SDL2 median / vantrel median (above 1: vantrel faster). Same pixels: the texture's four "
        "corners and centre in the window after one more frame, byte for byte. vantrel's draws include the empty "
        "flushes of the coloured and textured batches.")
    add("")
    if cycles:
        add("| make and free, once a cycle (a frame drawn each; swapped every 16) | cycles | resident after half "
            "| after all | growth over the second half | GL textures, framebuffers live at the end |")
        add("|---|---:|---:|---:|---:|---|")
        for text, count, half, end in cycles:
            add("| %s | %d | %.1f MB | %.1f MB | %+.1f MB | %d, %d |" % (
                text, count, half[0] / 1024.0, end[0] / 1024.0, (end[0] - half[0]) / 1024.0, end[1], end[2]))
        add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    print(text)


# Each section runs its peers and appends its tables to results.md; `--sections` picks some.
# ---------------------------------------------------------------------------------------------
# Floors: four scenes an outside measurement held vantrel to, beside SDL2's best form for each, at
# llvmpipe's default raster thread count (one a core, what a user gets) and at make bench's.

FLOOR_SCENES = [  # (scene, label, the camera the scene is measured under, SDL2's form)
    ("text-past-edge", "text: 60 changing lines of 100 chars at 32 px, half past the right edge", "own",
     "usual"),
    ("solid-particles", "10k solid 4x4 particles, tinted, additive", "library", "geometry"),
    ("opaque-rgb", "416 opaque 64x64 sprites of an RGB texture", "library", "geometry"),
    ("pixel-regions", "10k one-pixel sprites, each a 16x16 region of one sheet", "own", "geometry"),
]
FLOOR_CAMERAS = {"library": "set_camera", "own": "program's own block"}


def floor_threads():
    """(label, environment) for each raster thread count the floors run at: unset, then make bench's."""
    default = dict(os.environ)
    default.pop("LP_NUM_THREADS", None)
    pinned = dict(os.environ)
    pinned["LP_NUM_THREADS"] = os.environ.get("LP_NUM_THREADS") or "4"
    return [("default (%d cores)" % os.cpu_count(), default), (pinned["LP_NUM_THREADS"], pinned)]


def floor_pixels_agree(a, b):
    """Within 2 of 255 a channel: additive particles round their sums alike but not always the same way."""
    x, y = bytes.fromhex(a["pixels"].replace(":", "")), bytes.fromhex(b["pixels"].replace(":", ""))
    return len(x) == len(y) and all(abs(p - q) <= 2 for p, q in zip(x, y))


def run_floors(args, out, log, machine):
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-floors")
    sdl = os.path.join(args.build, "bench", "sdl-bench-floors")
    print("bench: floors", flush=True)
    started = time.time()
    frames = {}  # (scene, threads, peer, form) -> pooled frame times, the draws and pixels of a run
    for scene, _, _, sdl_form in FLOOR_SCENES:
        common = ["--scene", scene, "--frames", str(args.frames), "--warmup", str(args.warmup)]
        for _ in range(args.rounds):
            for threads, env in floor_threads():
                for program, peer, form in ((vantrel, "vantrel", "library"), (sdl, "sdl", sdl_form),
                                            (vantrel, "vantrel", "own")):
                    record, _ = run_peer(args, [program] + common + ["--form", form], log, env=env)
                    entry = frames.setdefault((scene, threads, peer, form), {
                        "frames_ms": [], "draws": record["draws"], "pixels": record["pixels"]})
                    entry["frames_ms"] += record["frames_ms"]
        print("  %s: done" % scene, flush=True)

    lines = []
    add = lines.append
    add("## Floors (ms per frame; median and 95th percentile; clear to glFinish, swap outside)")
    add("")
    add("Each scene at llvmpipe's default raster thread count and at %s; vantrel under the library's camera "
        "(set_camera) and under a program's own camera block, SDL2 in its best form for the scene (the text: "
        "SDL2_ttf's usual form, a surface a line a frame; the rest: one SDL_RenderGeometry). Peers alternate, "
        "%d rounds; run took %.0f s." % (floor_threads()[1][0], args.rounds, time.time() - started))
    add("")
    add("| scene | LP_NUM_THREADS | vantrel, set_camera | p95 | vantrel, own block | p95 | SDL2 | p95 | "
        "SDL2 / vantrel (measured camera) | draws (vantrel, SDL2) | same pixels |")
    add("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|")
    for scene, text, camera, sdl_form in FLOOR_SCENES:
        for threads, _ in floor_threads():
            lib = frames[(scene, threads, "vantrel", "library")]
            own = frames[(scene, threads, "vantrel", "own")]
            peer = frames[(scene, threads, "sdl", sdl_form)]
            measured = lib if camera == "library" else own
            lm, om, sm = (statistics.median(x["frames_ms"]) for x in (lib, own, peer))
            same = "-" if not peer["pixels"] else (
                "yes" if floor_pixels_agree(lib, peer) and floor_pixels_agree(own, peer) else "NO")
            add("| %s (%s) | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2fx | %s, %s | %s |" % (
                text, FLOOR_CAMERAS[camera], threads, lm, percentile(lib["frames_ms"], 95), om,
                percentile(own["frames_ms"], 95), sm, percentile(peer["frames_ms"], 95),
                sm / statistics.median(measured["frames_ms"]), measured["draws"], peer["draws"], same))
    add("")
    add("SDL2 / vantrel above 1: vantrel faster, under the camera the scene names. vantrel's draws are "
        "frame_stats' (its empty coloured and textured batches included); SDL2's the GL draw calls its renderer "
        "made. Same pixels: the centres of the last eight sprites, read back after one more frame, within 2 of 255 "
        "on both vantrel forms against SDL2.")
    add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    print(text)


SECTIONS = {
    "frames": run_frames,
    "bunnymark": run_bunnymark,
    "canvas": run_canvas,
    "shapes": run_shapes,
    "text": run_text,
    "meshes": run_meshes,
    "effects": lambda args, out, log, machine: effects_section.run(args, out, log, machine, run_peer, percentile),
    "paragraphs": run_paragraphs,
    "floors": run_floors,
    "pixels": run_pixels,
}


if __name__ == "__main__":
    main()
