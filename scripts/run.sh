#!/usr/bin/env bash
# Installs what is missing, builds, and starts the configurator against the virtual mouse.
# The virtual mouse keeps its on-board memory beside its socket; the configurator keeps its
# store in build/app/Data (or TARN_MOUSE_HOME). Quit from the tray menu ("Exit").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
app=${TARN_BUILD_DIR:-$root/build}/app

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or under Xvfb with DISPLAY set)." >&2
  exit 1
fi

started=
if ! "$app/tarnctl" virtual dump >/dev/null 2>&1; then
  "$app/tarn-virtual-mouse" &
  started=$!
  trap '[ -n "$started" ] && kill "$started" 2>/dev/null' EXIT
  for _ in $(seq 50); do "$app/tarnctl" virtual dump >/dev/null 2>&1 && break; sleep 0.1; done
fi
echo "Virtual mouse running; try: $app/tarnctl virtual press dpi"
TARN_MOUSE_TRANSPORT=virtual "$app/tarn-mouse"
