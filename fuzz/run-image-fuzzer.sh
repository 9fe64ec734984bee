#!/usr/bin/env bash
# Runs the image fuzzer for a bounded time: FUZZER WORK_DIR SECONDS. The corpus is seeded with
# small valid images of every format the decoder reads (made from assets/cat.png by ImageMagick)
# and the files of fuzz/seeds/ (inputs that once found a fault), and kept in WORK_DIR/corpus
# between runs; a crashing input is written to WORK_DIR/ and fails the run.
set -euo pipefail
fuzzer=$1
work=$2
seconds=$3
root=$(cd "$(dirname "$0")/.." && pwd)
cat="$root/assets/cat.png"

mkdir -p "$work/seeds" "$work/corpus"
if [ ! -e "$work/seeds/.made" ]; then
  cp "$cat" "$work/seeds/cat.png"
  cp "$root"/fuzz/seeds/* "$work/seeds/"
  convert "$cat" -resize 8x8 "$work/seeds/small.png"
  convert "$cat" -interlace PNG "$work/seeds/interlaced.png"
  convert "$cat" -colorspace Gray "$work/seeds/grey.png"
  convert "$cat" -depth 16 "$work/seeds/deep.png"
  convert "$cat" -colors 16 "PNG8:$work/seeds/palette.png"
  convert "$cat" "$work/seeds/cat.gif"
  convert "$cat" -resize 8x8 "$work/seeds/small.gif"
  convert "$cat" -quality 90 "$work/seeds/cat.jpg"
  convert "$cat" -interlace JPEG "$work/seeds/progressive.jpg"
  convert "$cat" -colorspace Gray "$work/seeds/grey.jpg"
  convert "$cat" "$work/seeds/cat.bmp"
  convert "$cat" -type Palette "BMP3:$work/seeds/palette.bmp"
  convert "$cat" "$work/seeds/cat.psd"
  convert "$cat" "$work/seeds/cat.tga"
  convert "$cat" -compress RLE "$work/seeds/rle.tga"
  touch "$work/seeds/.made"
fi

# One worker: the run must leave cores to the tests beside it. Memory is bounded well above any
# image the decoder accepts from a seed-sized file, and below what a two-core CI machine holds.
"$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$work/seeds"
