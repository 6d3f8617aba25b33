#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined sanitizers, coverage) and runs
# each for a while from an empty corpus; a crash, a failed check, a leak or a timeout fails it.
# Usage: scripts/fuzz.sh [SECONDS]      (20 seconds a target when not given)
# The corpora and any crashing input are kept in build-fuzz/corpus/<target> and build-fuzz/findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
"$root/scripts/deps.sh"
build="$root/build-fuzz"
CXX=clang++ CC=clang cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_FUZZ=ON \
  -DTARN_BUILD_GUI=OFF -DTARN_BUILD_BENCH=OFF >/dev/null
targets=(fuzz_store_loaders fuzz_store_show fuzz_data_ini fuzz_library_files fuzz_streams fuzz_report_descriptor)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== $t: $seconds s"
  status=0
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" >"$build/findings/$t.log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/findings/$t.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/findings/$t.log" >&2
    echo "$t found a fault (exit $status); the input is in $build/findings" >&2
    exit 1
  fi
done
