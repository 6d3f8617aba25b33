#!/usr/bin/env bash
# The performance and light pages of the real window against the virtual mouse (Xvfb, xdotool):
#   a DPI figure typed for level 3 (Return commits it and keeps the focus, so a second figure
#   typed at once replaces it) and a light mode chosen reach the mouse with apply, and that write
#   sends the changed profile's settings block inside the frame every write sends, and no other
#   profile's settings or button block; the effect colour typed in Breathing is the colour the
#   mouse lights (the colour set of the global block).
# With TARN_E2E_SCREENSHOTS=DIR it also leaves screenshots of both pages and the colour picker there.
# Usage: pages_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool xdpyinfo python3

e2e_init
start_xvfb
start_virtual_mouse


start_tarn_mouse
win=$main
eval "$(xdotool getwindowgeometry --shell "$win")"

# Control positions inside the 800 x 572 window (main.ui).
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.3
}
apply_btn() { click 120 523; }
performance_btn() { click 220 72; }
light_btn() { click 366 72; }
dpi_swatch_5() { click 752 395; }   # mouse_dpi_color5
sensor_view_btn() { click 523 139; }
dpi_view_btn() { click 346 139; }
ripple_option() { click 300 455; }  # light_mode_option_10: light mode 9
breathing_option() { click 300 266; }  # light_mode_option_4: light mode 3
distance_checkbox() { click 283 214; }
type_into() {  # x y text
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
  xdotool key Return
  sleep 0.2
}

shots=${TARN_E2E_SCREENSHOTS:-}
shot() {
  [ -n "$shots" ] || return 0
  need_tools import
  xdotool mousemove $((X + 790)) $((Y + 300))  # the pointer off the controls
  sleep 0.3
  import -window root -crop "$1+$X+$Y" +repage "$shots/$2"
}

state() { ctl virtual dump --json; }
# Waits until the mouse has taken one global block since the counters were last reset: a write ended.
write_done() {
  state | python3 -c 'import json, sys; sys.exit(0 if json.load(sys.stdin)["counters"]["global_blocks"] >= 1 else 1)'
}

# A first write sends everything; the one under test then sends only what changed.
apply_btn
wait_for write_done 20 || fail "the first write did not reach the mouse"
sleep 0.5
ctl virtual reset-counters >/dev/null || fail "virtual reset-counters"
echo "ok: a first write fills the mouse"

performance_btn
type_into 694 327 999  # mouse_dpi_value_3
# Return kept the focus in the field: the next figure goes there without a click.
xdotool key ctrl+a
xdotool type --delay 30 1234
xdotool key Return
sleep 0.2
shot 800x572 screenshot-performance.png
sensor_view_btn
distance_checkbox
shot 800x572 screenshot-performance-sensor.png
dpi_view_btn
if [ -n "$shots" ]; then
  dpi_swatch_5
  wait_for "xdotool search --onlyvisible --name 'Choose a colour'" 5 || fail "the colour picker did not open"
  shot 800x572 screenshot-colour-picker.png
  xdotool key Escape
  wait_for "test -z \"\$(xdotool search --onlyvisible --name 'Choose a colour')\"" 5 || fail "Escape left the picker open"
fi
light_btn
breathing_option
type_into 714 253 0    # r_edit
type_into 714 287 128  # g_edit
type_into 714 321 255  # b_edit
shot 800x572 screenshot-light.png
ripple_option
echo "ok: DPI level 3 typed as 1234 and the light mode set to ripple"

apply_btn
wait_for write_done 20 || { state; fail "apply did not write"; }
sleep 0.5

state >"$work/state.json"
python3 - "$work/state.json" <<'EOF' || fail "the mouse does not hold the new settings"
import json, sys
s = json.load(open(sys.argv[1]))
p = s["profiles"][0]["settings"]
level3 = p["dpi_levels"][2]
assert level3["dpi"] == 1250, "level 3 reads %s DPI, not the 1250 that 1234 snaps to" % level3["dpi"]
assert p["light_mode"] == 9, "light mode %s, not 9" % p["light_mode"]
colours = s["global"]["colours"]
assert colours == ["#0080ff"] * 8, "the mouse lights %s, not the #0080ff typed" % colours
c = s["counters"]
assert c["settings_blocks"] == [1, 0, 0, 0, 0], "settings blocks %s" % c["settings_blocks"]
assert c["button_blocks"] == [0] * 5, "button blocks %s" % c["button_blocks"]
assert c["global_blocks"] == 1 and c["malformed"] == 0, c
EOF
echo "ok: the mouse reads level 3 as 1250 DPI, light mode 9 and the colour #0080ff typed"

ctl virtual packets >"$work/packets.txt" || fail "virtual packets"
python3 - "$work/packets.txt" <<'EOF' || { cat "$work/packets.txt"; fail "the write is not the frame around the one settings block"; }
import sys
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
assert not any(l[-1].startswith("!") for l in lines), "a packet was refused"
def name(l):
    if l[0] == "write":
        return "chunk"
    cmd, arg = l[1], l[2]
    return {"01": "sync", "02": "active %s" % arg, "0c": "block %s" % arg}.get(cmd, "command %s %s" % (cmd, arg))
got = [name(l) for l in lines]
want = ["sync", "active 01", "block 01", "chunk", "chunk", "block 00", "chunk", "chunk", "sync", "active 01"]
assert got == want, "sent %s" % got
EOF
echo "ok: the write sends sync, active profile, profile 1's settings block, the global block, sync, active profile"
echo "4 passed, 0 failed"
