#!/usr/bin/env bash
# Checks that scripts/deps.sh installs everything the build looks for: configures a scratch tree
# with a trace and has scripts/deps_check.py ask dpkg which package owns every file the configure
# step drew on (the CMake files of every find_package, the .pc files of every pkg_check_modules).
# A package neither in the list nor pulled in by a listed one fails the check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build=$(mktemp -d /tmp/tarn-deps-check.XXXXXX)
trap 'rm -rf "$build"' EXIT
if ! cmake -S "$root" -B "$build" -G Ninja -DTARN_BUILD_GUI=ON -DTARN_BUILD_BENCH=ON -DBUILD_TESTING=ON \
  --trace-expand --trace-format=json-v1 --trace-redirect="$build/trace.json" >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "check-deps: the configure step failed (above)" >&2
  exit 1
fi
mapfile -t packages < <("$root/scripts/deps.sh" --list)
python3 "$root/scripts/deps_check.py" --trace "$build/trace.json" --source "$root" --build "$build" "${packages[@]}"
