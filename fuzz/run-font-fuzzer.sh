#!/usr/bin/env bash
# Runs the font fuzzer for a bounded time: FUZZER WORK_DIR SECONDS. The corpus is seeded with
# Debian's DejaVu faces (fonts-dejavu-core): proportional, monospaced and serif TrueType, with
# kerning, ligatures and marks, cut down to their first 64 kB as well so that mutations reach the
# tables early in a file; kept in WORK_DIR/corpus between runs. A crashing input is written to
# WORK_DIR/ and fails the run.
set -euo pipefail
fuzzer=$1
work=$2
seconds=$3
fonts=/usr/share/fonts/truetype/dejavu

mkdir -p "$work/seeds" "$work/corpus"
if [ ! -e "$work/seeds/.made" ]; then
  for face in DejaVuSans DejaVuSansMono DejaVuSerif; do
    cp "$fonts/$face.ttf" "$work/seeds/$face.ttf"
    head -c 65536 "$fonts/$face.ttf" > "$work/seeds/$face-cut.ttf"
  done
  touch "$work/seeds/.made"
fi

# One worker, as the image fuzzer: the run must leave cores to the tests beside it.
"$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -max_len=1048576 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$work/seeds"
