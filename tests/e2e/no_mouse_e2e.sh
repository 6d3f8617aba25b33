#!/usr/bin/env bash
# The desktop program started while the mouse is unplugged, on a real X server (Xvfb) with a tray:
#   only the tray icon shows; a tray click warns and the warning (Enter) opens the window; an
#   on-board profile is chosen and applied, which saves it and says the mouse is absent; the
#   mouse is plugged in and gets everything. The program prints no debug lines.
# Usage: no_mouse_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool trayer xdpyinfo python3

e2e_init
start_xvfb
trayer --edge top --align right --widthtype request --height 28 --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
start_virtual_mouse
ctl virtual unplug >/dev/null || fail "virtual unplug"

visible_warning() { xdotool search --onlyvisible --name Warning | head -1; }
# The tray host grows from nothing when our icon docks: its geometry in T_*.
tray_found() {
  local t
  for t in $(xdotool search --class trayer); do
    eval "$(xdotool getwindowgeometry --shell "$t" | sed 's/^/T_/')"
    [ "$T_WIDTH" -gt 10 ] && return 0
  done
  return 1
}
tray_icon() {
  tray_found || fail "no tray icon"
  xdotool mousemove $((T_X + T_WIDTH - 12)) $((T_Y + T_HEIGHT / 2)) click 1
}
# A key typed into the warning as a user would: the warning gets the focus, then the key.
warning_key() {
  local w
  for w in $(xdotool search --onlyvisible --name Warning); do
    xdotool windowfocus --sync "$w" 2>/dev/null && xdotool key "$1" && return 0
  done
  return 1
}
# Types `key` into the warning until it has closed (a key can arrive before the dialog listens).
close_warning_with() {
  local i
  for i in 1 2 3; do
    warning_key "$1"
    wait_for "test -z \"\$(visible_warning)\"" 3 && return 0
  done
  return 1
}
# The decoded memory of the virtual mouse, asked with a Python expression over it (`s`).
mouse_holds() {
  ctl virtual dump --json | python3 -c "import json, sys; s = json.load(sys.stdin); sys.exit(0 if ($1) else 1)"
}

"$app/tarn-mouse" >"$work/app.log" 2>&1 &
pids+=($!)
wait_for tray_found 15 || fail "no tray icon appeared"
sleep 1
[ -z "$(visible_main)" ] || fail "the window showed without the mouse"
echo "ok: without the mouse only the tray icon shows"

# The warning offers the window; Enter takes the offer.
tray_icon
wait_for "test -n \"\$(visible_warning)\"" 10 || fail "a tray click showed no warning"
close_warning_with Return || fail "Enter did not close the warning"
wait_for "test -n \"\$(visible_main)\"" 10 || fail "Enter on the warning did not open the window"
echo "ok: the warning opens the window"

# Edit: the third on-board profile. Apply: saved, and the mouse is said to be absent.
win=$(visible_main)
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 100)) $((Y + 381)) click 1
sleep 0.5
xdotool mousemove $((X + 120)) $((Y + 523)) click 1
wait_for "test -n \"\$(visible_warning)\"" 10 || fail "apply without the mouse said nothing"
wait_for "ctl show --json | python3 -c 'import json, sys; sys.exit(0 if json.load(sys.stdin)[\"configuration\"][\"active_profile\"] == 3 else 1)'" 10 ||
  fail "apply without the mouse did not save the choice"
mouse_holds 's["counters"]["reports"] == 0' || fail "something reached the unplugged mouse"
close_warning_with Escape || fail "Escape did not close the message"
echo "ok: apply without the mouse saves and says the mouse is absent"

# Plugged in: everything is sent, the chosen profile included.
ctl virtual plug >/dev/null || fail "virtual plug"
wait_for 'mouse_holds "s[\"counters\"][\"settings_blocks\"] == [1] * 5 and s[\"counters\"][\"button_blocks\"] == [1] * 5 and s[\"counters\"][\"global_blocks\"] == 1 and s[\"counters\"][\"malformed\"] == 0 and s[\"active_profile\"] == 3"' 30 ||
  { ctl virtual dump --json | head -c 3000; fail "the arrival did not send everything"; }
echo "ok: plugged in, the mouse gets everything"

grep -q "ilen" "$work/app.log" && fail "debug output on standard error"
echo "ok: no debug output"
echo "5 passed, 0 failed"
