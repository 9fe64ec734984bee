#!/usr/bin/env bash
# Runs the bunnymark from the repository root, arguments passed on. With a display it opens the
# window; without one it runs a timed run (300 frames unless the arguments say otherwise) under a
# private Xvfb and prints the summary line. The program is $BUILD/vantrel-bunnymark (build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cd "$root"

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/vantrel-bunnymark" "$@"
fi
# A later --frames among the arguments replaces this one.
exec "$root/scripts/with-xvfb.sh" "$build/vantrel-bunnymark" --frames 300 "$@"
