#!/usr/bin/env bash
# The real window as assistive technology sees it: on a private session bus with the AT-SPI bus
# (at-spi2-core), the program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 is walked with
# pyatspi on every page and in the dialogs its buttons open (those of the button page's function
# menu opened with the keyboard); every button, edit field, slider, combo box and option must have
# a name, and pages are switched, a configuration added and renamed through the bus alone
# (accessibility_walk.py). The rename is checked in the stored files too, and the configuration the
# walk looked at is stored as it was: every dialog was closed without OK.
# Usage: accessibility_e2e.sh APP_DIR
set -uo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
need_tools Xvfb xdotool xdpyinfo dbus-run-session
# pyatspi comes with the system's Python (python3-pyatspi), not with one a user put first on PATH.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: pyatspi is not installed (python3-pyatspi)"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }

# Everything below runs on a session bus of its own, so the test neither needs nor disturbs one.
if [ -z "${TARN_E2E_OWN_BUS:-}" ]; then
  TARN_E2E_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

e2e_init
start_xvfb
start_virtual_mouse
write_libraries  # the selection dialogs show folders and items
ctl export --json --config 0 >"$work/before.json" || fail "tarnctl could not write the first configuration"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_tarn_mouse
xdotool mousemove 0 0  # no tooltip in the way: the walk uses the bus and the keyboard only

"$py" "$here/accessibility_walk.py" "$app/res/Language/lan.xml" >"$work/walk.log" 2>&1
status=$?
cat "$work/walk.log"
[ $status -eq 0 ] || fail "the accessibility walk found faults"
wait_for 'ctl list | grep -q "Read aloud"' 20 || fail "the renamed configuration is not in the store"
echo "ok: the renamed configuration is stored"
ctl export --json --config 0 >"$work/after.json" || fail "tarnctl could not read the first configuration"
diff -u "$work/before.json" "$work/after.json" || fail "the walk changed the stored first configuration"
echo "ok: the first configuration is stored as it was before the walk"
