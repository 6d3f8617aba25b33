#!/usr/bin/env bash
# Configures and builds into build/ (or $TARN_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARN_BUILD_DIR:-$root/build}
type=${TARN_BUILD_TYPE:-RelWithDebInfo}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTARN_WERROR="$werror" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
