#!/usr/bin/env bash
# The desktop program against the virtual mouse on a real X server (Xvfb) with a tray host:
#   the window appears; a second start exits with 1 and brings the first back; unplugging hides
#   the window and a tray click then shows the warning; plugged back, an apply cut by another
#   unplug halfway goes out again, whole, when the mouse returns, without a second apply, and the
#   mouse then holds what a mouse written in one go holds.
# Usage: gui_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool trayer xdpyinfo python3

e2e_init
start_xvfb
trayer --edge top --align right --widthtype request --height 28 --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
start_virtual_mouse

export TARN_MOUSE_TRACE=$work/trace  # the window's packets, to pull the cable halfway through a write
packets_sent() { [ -f "$work/trace" ] && grep -c '^\(set\|write\)' "$work/trace" || echo 0; }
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

# Plugged back: the tray shows the window; apply is cut by an unplug halfway, and the write goes
# out again, whole, when the mouse is back.
ctl virtual plug >/dev/null || fail "virtual plug"
sleep 1
tray_icon
wait_for "test -n \"\$(visible_main)\"" || fail "the tray did not show the window after plugging back"
eval "$(xdotool getwindowgeometry --shell "$(visible_main)")"
before=$(packets_sent)
apply_btn
wait_for '[ "$(packets_sent)" -ge $((before + 20)) ]' 20 || fail "apply did not start sending"
ctl virtual unplug >/dev/null || fail "virtual unplug during the write"
sleep 0.5
ctl virtual reset-counters >/dev/null
ctl virtual plug >/dev/null || fail "virtual plug after the cut write"
check_blocks() {
  ctl virtual dump --json | python3 -c '
import json, sys
s = json.load(sys.stdin)
s = s.get("state", s)
c = s["counters"]
ok = c["settings_blocks"] == [1] * 5 and c["button_blocks"] == [1] * 5 and c["global_blocks"] == 1 and c["malformed"] == 0
sys.exit(0 if ok else 1)'
}
wait_for check_blocks 20 || { ctl virtual dump --json; fail "the cut write was not sent again when the mouse returned"; }
ctl virtual dump --json >"$work/after.json" || fail "virtual dump"
# The same configuration written in one go to a fresh mouse.
"$app/tarn-virtual-mouse" --no-memory --socket "$work/ref.sock" >"$work/ref.log" 2>&1 &
pids+=($!)
wait_for "test -S '$work/ref.sock'" || fail "the reference mouse did not start"
TARN_VIRTUAL_MOUSE=$work/ref.sock ctl --transport virtual apply --no-wait >/dev/null 2>&1 || fail "reference apply"
TARN_VIRTUAL_MOUSE=$work/ref.sock ctl --transport virtual virtual dump --json >"$work/ref.json" || fail "reference dump"
python3 - "$work/after.json" "$work/ref.json" <<'EOF' || fail "the mouse does not hold the configuration after the write was sent again"
import json, sys
def state(path):
    s = json.load(open(path))
    s = s.get("state", s)
    s.pop("counters", None)
    return s
after, ref = state(sys.argv[1]), state(sys.argv[2])
for key in sorted(set(after) | set(ref)):
    if after.get(key) != ref.get(key):
        print("differs:", key)
sys.exit(0 if after == ref else 1)
EOF
echo "ok: an apply cut by an unplug goes out again, whole, when the mouse returns"
echo "4 passed, 0 failed"
