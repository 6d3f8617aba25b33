#!/usr/bin/env bash
# The desktop program and tarnctl on one store, on a real X server (Xvfb):
#   the window works on the store --home names; an edit in the window is on disk without Apply;
#   a `tarnctl set` made while the window runs survives the window's next save; SIGTERM ends
#   the window cleanly, after saving an edit made a moment before.
# Usage: window_store_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool xdpyinfo

e2e_init
start_xvfb
start_virtual_mouse
home=$TARN_MOUSE_HOME

# The folder comes from --home, whatever the environment says.
TARN_MOUSE_HOME=$work/not-this start_tarn_mouse --home "$home"
window_pid=${pids[-1]}
[ -e "$work/not-this" ] && fail "the window used TARN_MOUSE_HOME although --home named another folder"
wait_for "test -s '$home/Data/profile.bin'" 10 || fail "no store in the --home folder"
echo "ok: --home names the store"

eval "$(xdotool getwindowgeometry --shell "$main")"
# The on-board profile options of the profile bar (main.ui), 1..5.
onboard() { xdotool mousemove $((X + 100)) $((Y + 306 + 37 * ($1 - 1))) click 1; }
value() { ctl get "$1" 2>/dev/null; }

onboard 3
wait_for '[ "$(value active_profile)" = 3 ]' 10 || fail "a choice in the window did not reach the store without Apply"
echo "ok: an edit in the window is saved without Apply"

# Another program changes the store while the window runs; the window's next save keeps it.
ctl set profile.2.name=Sniper >/dev/null || fail "tarnctl set while the window runs"
sleep 1.5  # the window looks for other programs' changes every second
onboard 4
wait_for '[ "$(value active_profile)" = 4 ]' 10 || fail "the window's save after the tarnctl set did not reach the store"
[ "$(value profile.2.name)" = Sniper ] || fail "the window's save undid the tarnctl set (profile.2.name=$(value profile.2.name))"
echo "ok: a tarnctl set made while the window runs survives the window's next save"

# SIGTERM right after an edit: the program saves it and ends with 0.
onboard 2
kill -TERM "$window_pid"
wait "$window_pid"
rc=$?
[ $rc -eq 0 ] || fail "SIGTERM ended the program with $rc"
[ "$(value active_profile)" = 2 ] || fail "the edit made just before SIGTERM was lost (active_profile=$(value active_profile))"
[ "$(value profile.2.name)" = Sniper ] || fail "the tarnctl set was lost at the end"
echo "ok: SIGTERM saves the pending edit and ends cleanly"
echo "4 passed, 0 failed"
