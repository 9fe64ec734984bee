#!/usr/bin/env bash
# Runs the demo from the repository root. With a display it opens the real window; without one
# it runs under a private Xvfb, saves a screenshot beside the program, presses Escape and reports
# the exit status. The program is $BUILD/vantrel-demo (build/), as `make demo BUILD=dir` built it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
shown_build=$build
case "$build" in /*) ;; *) build="$root/$build" ;; esac
demo="$build/vantrel-demo"
cd "$root"

if [ -z "${VANTREL_IN_XVFB:-}" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    exec "$demo"
  fi
  VANTREL_IN_XVFB=1 exec "$root/scripts/with-xvfb.sh" "$0"
fi

"$demo" &
pid=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --pid "$pid" --name '^vantrel$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  status=0
  wait "$pid" || status=$?
  echo "run-demo: the demo opened no window (exit status $status)" >&2
  exit 1
fi
sleep 2
import -window "$window" "$build/demo.png"
echo "run-demo: screenshot saved to $shown_build/demo.png"
# Held down until the demo has gone: it reads the key state once per frame. The release then goes
# to the display, since a release sent to the vanished window fails.
xdotool keydown --window "$window" Escape
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
xdotool keyup Escape
status=0
wait "$pid" || status=$?
echo "run-demo: the demo exited with status $status"
exit "$status"
