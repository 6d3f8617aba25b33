#!/usr/bin/env bash
# The desktop program against the virtual mouse on a real X server (Xvfb) with a tray host:
#   the window appears; a second start exits with 1 and brings the first back; unplugging hides
#   the window and a tray click then shows the warning; plugged back, apply sends every block.
# Usage: gui_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool trayer xdpyinfo

e2e_init
start_xvfb
trayer --edge top --align right --widthtype request --height 28 --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
start_virtual_mouse


start_tarn_mouse
win=$main
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "ok: the main window appears ($WIDTH x $HEIGHT)"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 572 ] || fail "the window is $WIDTH x $HEIGHT, not 800 x 572"

# Control positions inside the window (main.ui).
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
exit_btn() { click $((WIDTH - 24)) 24; }
apply_btn() { click 120 523; }
tray_icon() {
  local t
  for t in $(xdotool search --class trayer); do
    eval "$(xdotool getwindowgeometry --shell "$t" | sed 's/^/T_/')"
    if [ "$T_WIDTH" -gt 10 ]; then xdotool mousemove $((T_X + T_WIDTH - 12)) $((T_Y + T_HEIGHT / 2)) click 1; return; fi
  done
  fail "no tray icon"
}

# The close button hides into the tray; a second start brings the window back and ends with 1.
exit_btn
wait_for "test -z \"\$(visible_main)\"" || fail "exit_btn did not hide the window"
"$app/tarn-mouse" >"$work/second.log" 2>&1
rc=$?
[ $rc -eq 1 ] || fail "a second start ended with $rc, not 1"
wait_for "test -n \"\$(visible_main)\"" || fail "the second start did not bring the first window back"
echo "ok: a second start exits with 1 and shows the first"

# Unplugged: the window hides; a tray click shows the warning, once.
ctl virtual unplug >/dev/null || fail "virtual unplug"
wait_for "test -z \"\$(visible_main)\"" || fail "unplugging did not hide the window"
tray_icon
wait_for "xdotool search --onlyvisible --name Warning" || fail "a tray click showed no warning"
tray_icon
sleep 0.5
[ "$(xdotool search --onlyvisible --name Warning | wc -l)" -eq 1 ] || fail "more than one warning"
warn=$(xdotool search --onlyvisible --name Warning | head -1)
xdotool key --window "$warn" Escape
wait_for "test -z \"\$(xdotool search --onlyvisible --name Warning)\"" || fail "the warning did not close"
echo "ok: unplugged, the window hides and the tray shows the warning once"

# Plugged back: the tray shows the window, apply sends every block.
ctl virtual plug >/dev/null || fail "virtual plug"
sleep 1
ctl virtual reset-counters >/dev/null
tray_icon
wait_for "test -n \"\$(visible_main)\"" || fail "the tray did not show the window after plugging back"
eval "$(xdotool getwindowgeometry --shell "$(visible_main)")"
apply_btn
check_blocks() {
  ctl virtual dump --json | python3 -c '
import json, sys
s = json.load(sys.stdin)
s = s.get("state", s)
c = s["counters"]
ok = c["settings_blocks"] == [1] * 5 and c["button_blocks"] == [1] * 5 and c["global_blocks"] == 1 and c["malformed"] == 0
sys.exit(0 if ok else 1)'
}
wait_for check_blocks 10 || { ctl virtual dump --json; fail "apply did not send every block"; }
echo "ok: plugged back, apply sends every block"
echo "4 passed, 0 failed"
