#!/usr/bin/env bash
# Runs a command under a private Xvfb on a display number of its own (Xvfb picks a free one),
# with Mesa's software driver offering a 4.6 core context, and stops the server afterwards.
set -euo pipefail

dir=$(mktemp -d)
# -r: no key autorepeat. xdotool types through XTEST at a window that has the focus, so a key it
# holds down for one test's demo would repeat into whichever window has the focus once that demo
# is gone, and close another test's demo.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset -r 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT

for _ in $(seq 1 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "with-xvfb: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$dir/display")"
export LIBGL_ALWAYS_SOFTWARE=1
export MESA_GL_VERSION_OVERRIDE=4.6
export MESA_GLSL_VERSION_OVERRIDE=460
status=0
"$@" || status=$?
exit "$status"
