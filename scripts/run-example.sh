#!/usr/bin/env bash
# Runs one example from the repository root: `scripts/run-example.sh NAME [ARGS]` runs
# $BUILD/vantrel-NAME (build/). With a display it opens the window; without one it runs the
# example under a private Xvfb until its frame 240, saves that frame to build/examples/NAME.png
# and reports the exit status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cd "$root"

name=${1:-}
if [ -z "$name" ]; then
  echo "usage: make examples EXAMPLE=name, one of: $(tr '\n' ' ' < "$build/examples.txt")" >&2
  exit 2
fi
shift
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/vantrel-$name" "$@"
fi
status=0
"$root/scripts/with-xvfb.sh" python3 "$root/scripts/gallery.py" --build "$build" \
  --out "$build/examples" "$name" || status=$?
echo "run-example: $name exited with status $status"
exit "$status"
