#!/usr/bin/env bash
# Builds the core and its tests with sanitizers and runs them:
#   thread            the write worker against UI-side edits, the device link, the emulator
#   address;undefined every core unit test
# Usage: scripts/sanitize.sh [thread|address]   (both when no argument is given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
if [ $# -gt 0 ]; then kinds=("$@"); else kinds=(thread address); fi
for kind in "${kinds[@]}"; do
  case "$kind" in
    thread) san="thread"; targets=(tarn_device_tests tarn_emulator_tests); filter='WorkerTest|Events|InProcess|VirtualMouse' ;;
    address) san="address;undefined"; targets=(tarn_store_tests folder_library_test macro_stream_test gun_stream_test tarn_device_tests tarn_emulator_tests); filter='' ;;
    *) echo "unknown sanitizer $kind" >&2; exit 2 ;;
  esac
  build="$root/build-$kind"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZE="$san" \
    -DTARN_BUILD_GUI=OFF -DTARN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
  for t in "${targets[@]}"; do
    if [ -n "$filter" ]; then
      "$build/tests/$t" --gtest_brief=1 --gtest_filter="*$(echo "$filter" | sed 's/|/*:*/g')*"
    else
      "$build/tests/$t" --gtest_brief=1
    fi
  done
done
