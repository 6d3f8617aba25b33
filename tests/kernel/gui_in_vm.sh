#!/usr/bin/env bash
# Inside the kernel test VM (in_vm.sh runs it): the desktop program on Xvfb against
# tarn-uhid-mouse over hidraw (layout b, numbered reports): the window shows with the mouse there,
# Apply writes everything to the mouse, a profile press on the mouse reaches the program's store.
# Usage: gui_in_vm.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/../e2e/lib.sh"
need_tools Xvfb xdotool xdpyinfo python3

e2e_init
export TARN_MOUSE_TRANSPORT=hid
start_xvfb
"$app/tarn-uhid-mouse" --layout b --socket "$TARN_VIRTUAL_MOUSE" >"$work/mouse.log" 2>&1 &
pids+=($!)
wait_for "test -S '$TARN_VIRTUAL_MOUSE'" || fail "the uhid mouse did not start"
wait_for "ls /dev/hidraw*" || fail "no hidraw node"
mouse_holds() {
  ctl virtual dump --json | python3 -c "import json, sys; s = json.load(sys.stdin); sys.exit(0 if ($1) else 1)"
}

start_tarn_mouse
echo "ok: the window shows with the mouse on hidraw"
eval "$(xdotool getwindowgeometry --shell "$main")"
ctl virtual reset-counters >/dev/null
xdotool mousemove $((X + 120)) $((Y + 523)) click 1
wait_for 'mouse_holds "s[\"counters\"][\"settings_blocks\"] == [1] * 5 and s[\"counters\"][\"button_blocks\"] == [1] * 5 and s[\"counters\"][\"global_blocks\"] == 1 and s[\"counters\"][\"malformed\"] == 0"' 60 ||
  { ctl virtual dump --json | head -c 2000; fail "Apply did not write everything through hidraw"; }
echo "ok: Apply writes through hidraw with the report IDs"

before=$(ctl show --json | python3 -c 'import json, sys; print(json.load(sys.stdin)["configuration"]["active_profile"])')
ctl virtual press profile >/dev/null || fail "virtual press"
wait_for "ctl show --json | python3 -c 'import json, sys; sys.exit(0 if json.load(sys.stdin)[\"configuration\"][\"active_profile\"] != $before else 1)'" 20 ||
  fail "a profile press on the mouse did not reach the program"
echo "ok: a profile press on the mouse moves the program's profile"
