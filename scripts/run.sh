#!/usr/bin/env bash
# Installs what is missing, builds, and starts the configurator against the virtual mouse.
# The desktop program is not built yet: for now this shows what tarnctl reads from a fresh
# application folder (made under /tmp and kept, so you can look at the files it created).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build=${TARN_BUILD_DIR:-$root/build}
home=${TARN_MOUSE_HOME:-$(mktemp -d /tmp/tarn-home.XXXXXX)}
echo "The desktop configurator is not built yet; showing the store of a fresh application folder: $home"
"$build/app/tarnctl" --home "$home" show
"$build/app/tarnctl" --home "$home" list
