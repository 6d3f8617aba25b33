#!/usr/bin/env bash
# Builds the program and its tests with sanitizers and runs them:
#   thread            the write worker against UI-side edits, arrival and removal on its thread,
#                     the device link, the emulator, the virtual transport's monitor thread, and
#                     the desktop program (offscreen) with its worker
#   address;undefined every core unit test, the transports, and the desktop program's GUI tests
# Usage: scripts/sanitize.sh [thread|address]   (both when no argument is given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
if [ $# -gt 0 ]; then kinds=("$@"); else kinds=(thread address); fi
for kind in "${kinds[@]}"; do
  case "$kind" in
    thread)
      san="thread"
      targets=(tarn_device_tests tarn_emulator_tests tarn_transport_tests tarn_gui_tests)
      filter='WorkerTest|Events|InProcess|VirtualMouse|VirtualTransport|HidBackend|MainWindow' ;;
    address)
      san="address;undefined"
      targets=(tarn_store_tests tarn_settings_tests folder_library_test macro_stream_test gun_stream_test tarn_device_tests
               tarn_emulator_tests tarn_transport_tests tarn_gui_tests)
      filter='' ;;
    *) echo "unknown sanitizer $kind" >&2; exit 2 ;;
  esac
  build="$root/build-$kind"
  # Set before the build too: it runs programs of its own (the mouse pictures are rendered with Qt).
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
  # Leaks are looked for in the core's tests; Qt and its plugins keep caches to the end of a
  # program, so the build's own Qt tools and the GUI tests run without leak detection (memory
  # errors and undefined behaviour are still caught there).
  export ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp print_suppressions=0"
  export QT_QPA_PLATFORM=offscreen

  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZE="$san" \
    -DTARN_BUILD_GUI=ON -DTARN_BUILD_BENCH=OFF >/dev/null
  # The transport tests run the real tarnctl and tarn-virtual-mouse, the GUI tests need the
  # shipped data and skins; all of them are built with the same sanitizer.
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" tarnctl tarn-virtual-mouse tarn_data tarn_resources
  for t in "${targets[@]}"; do
    if [ "$t" = tarn_gui_tests ]; then export ASAN_OPTIONS="detect_leaks=0"; else export ASAN_OPTIONS="detect_leaks=1"; fi
    if [ -n "$filter" ]; then
      "$build/tests/$t" --gtest_brief=1 --gtest_filter="*$(echo "$filter" | sed 's/|/*:*/g')*"
    else
      "$build/tests/$t" --gtest_brief=1
    fi
  done
done
