"""The "effects" section of bench/run.py: the sprite scenes of the frame benchmark with no effect
and through the identity effect beside SDL2's best form for the same scene, and 10k sprites whose
run changes every 100 sprites, between two effects or between two textures. Peers alternate
within each round, so every row of a table comes from the same minutes of the same machine."""

import os
import statistics
import time

EFFECT_SCENES = [  # (scene, n, label)
    ("sprite-fill", 416, "sprites 416 64x64"),
    ("sprite-sheet", 10000, "sprites 10k 4x4, sheet regions"),
]
SDL_FORM = "geometry-per-texture"


def run(args, out, log, machine, run_peer, percentile):
    vantrel = os.path.join(args.build, "bench", "vantrel-bench-effects")
    sdl = os.path.join(args.build, "bench", "sdl-bench-frames")
    print("bench: effects", flush=True)
    started = time.time()
    frames = {}  # (scene, peer, form) -> pooled frame times, draws and pixels of the last run

    def pool(key, record):
        entry = frames.setdefault(key, {"frames_ms": [], "draws": record["draws"], "pixels": record["pixels"]})
        entry["frames_ms"] += record["frames_ms"]

    runs = [(scene, n, form) for scene, n, _ in EFFECT_SCENES for form in ("none", "identity")]
    runs += [("sprite-sheet", 10000, "switch-textures"), ("sprite-sheet", 10000, "switch-effects")]
    for _ in range(args.rounds):
        for scene, n, form in runs:
            common = ["--scene", scene, "--n", str(n), "--textures", "1", "--frames", str(args.frames),
                      "--warmup", str(args.warmup)]
            record, _ = run_peer(args, [vantrel] + common + ["--form", form], log)
            pool((scene, "vantrel", form), record)
        for scene, n, _ in EFFECT_SCENES:
            common = ["--scene", scene, "--n", str(n), "--textures", "1", "--frames", str(args.frames),
                      "--warmup", str(args.warmup)]
            record, _ = run_peer(args, [sdl] + common + ["--form", SDL_FORM], log)
            pool((scene, "sdl", SDL_FORM), record)
    print("  effects: done", flush=True)

    def median(key):
        return statistics.median(frames[key]["frames_ms"])

    def p95(key):
        return percentile(frames[key]["frames_ms"], 95)

    lines = []
    add = lines.append
    add("## Sprite effects (ms per frame; median and 95th percentile; camera to glFinish, swap outside)")
    add("")
    add("800x600, the frame benchmark's sprite scenes, nearest sampling, every sprite tinted white. %d rounds "
        "of alternating processes, %d measured frames a process. Run took %.0f s, LP_NUM_THREADS=%s." % (
            args.rounds, args.frames, time.time() - started, machine["lp_num_threads"]))
    add("")
    add("| scene | no effect | p95 | identity effect | p95 | identity / none | SDL2 %s | p95 | same pixels |" % SDL_FORM)
    add("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    for scene, _, text in EFFECT_SCENES:
        none, identity, sdl_key = (scene, "vantrel", "none"), (scene, "vantrel", "identity"), (scene, "sdl", SDL_FORM)
        same = frames[none]["pixels"] == frames[identity]["pixels"] == frames[sdl_key]["pixels"]
        add("| %s | %.2f | %.2f | %.2f | %.2f | %.3f | %.2f | %.2f | %s |" % (
            text, median(none), p95(none), median(identity), p95(identity), median(identity) / median(none),
            median(sdl_key), p95(sdl_key), "yes" if same else "NO"))
    add("")
    textures, effects = ("sprite-sheet", "vantrel", "switch-textures"), ("sprite-sheet", "vantrel", "switch-effects")
    add("| 10k 4x4 sprites, the run changing every 100 | median | p95 | draws | per change (us, beyond no effect) |")
    add("|---|---:|---:|---:|---:|")
    base = median(("sprite-sheet", "vantrel", "none"))
    for key, text in ((textures, "between two textures of the same pixels"),
                      (effects, "between two identity effects")):
        changes = 10000 // 100 - 1
        add("| %s | %.2f | %.2f | %s | %.1f |" % (text, median(key), p95(key), frames[key]["draws"],
                                                (median(key) - base) * 1000.0 / changes))
    add("")
    add("Effect change / texture change: %.2fx the frame time. SDL2 has no effects to compare with. Same "
        "pixels: the read-back sample points of the last frame equal on both vantrel forms and SDL2." % (
            median(effects) / median(textures)))
    add("")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "results.md"), "a") as file:
        file.write("\n" + text)
    print(text)
