#!/usr/bin/env bash
# The macro and recoil pages of the real window against the virtual mouse on a real X server
# (Xvfb), with the session-wide XInput2 input hook:
#   key presses and clicks made with xdotool while recording, away from the record button, become
#   the macro's steps, and the click on the record button that stops it does not; with the
#   measured pauses each step waits within 15 ms of the pause xdotool made;
#   bullets typed and stepped on the recoil page are stored;
#   a recording stopped with Esc from the keyboard holds only the keys typed (Space on the focused
#   record button among them, which does not stop it), not Esc;
#   the macro and the pattern given to two buttons and applied decode back from the mouse to the
#   same steps and bullets; after their folders are deleted the buttons keep them, marked as no
#   longer in the library, and the mouse still gets them.
# With TARN_E2E_SCREENSHOTS=DIR it also leaves screenshots of both pages there.
# Usage: macro_gun_e2e.sh APP_DIR XI2_TIMES (the program that prints the server's event times)
set -uo pipefail
app=$1
xi2_times=$2
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool xdpyinfo import python3

e2e_init
start_xvfb
start_virtual_mouse

# A macro folder with an empty macro to record into, a recoil folder with a pattern to edit and
# one drawn like a real spray for the screenshot.
PYTHONPATH="$e2e_dir" PYTHONDONTWRITEBYTECODE=1 python3 - "$TARN_MOUSE_HOME/Data" <<'PY'
import sys
from library_records import gun, macro, write
spray = [(0, 7)] * 4 + [(1, 6)] * 5 + [(-4, 2)] * 7 + [(5, 1)] * 6 + [(-3, 1)] * 8
write(sys.argv[1], [macro("Games"), macro("Games", "Recorded")],
      [gun("Rifles"), gun("Rifles", "Edited"), gun("Rifles", "AK spray", bullets=spray, delay=100)])
PY

start_tarn_mouse
eval "$(xdotool getwindowgeometry --shell "$main")"
mx=$X my=$Y
grep -q "input hook: xinput2" "$work/app.log" || wait_for 'grep -q "input hook: xinput2" "$work/app.log"' 5 ||
  fail "the program did not take the XInput2 hook"

# Control positions inside the 800 x 572 window (main.ui).
at() { echo $((mx + $1)) $((my + $2)); }
click() {
  xdotool mousemove $(at "$1" "$2") click 1
  sleep 0.4
}
type_into() {  # x y text: replaces the field's text and leaves it with Enter
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 40 "$3"
  xdotool key Return
  sleep 0.3
}
macro_tab=(493 73)
gun_tab=(610 73)
first_item=(320 242)   # macro_list / gun_list, row 1
second_item=(320 267)  # row 2
as_played=(262 532)    # macro_delay_option_3
record_btn=(497 190)
bullets=(512 175)      # zidan_combo
x_1=(464 235)          # edit_zidan_x_1
y_1=(522 235)
delay_1=(583 235)
y_up_2=(551 259)       # zidan_y_up_btn_2
apply=(120 523)
# While recording, the record button's face turns red: a point of it right of the text.
recording() {
  local rgb
  rgb=$(import -window root -crop "1x1+$((mx + 548))+$((my + 190))" -depth 8 txt:- 2>/dev/null |
    grep -o 'srgb([0-9,]*)' | tr -dc '0-9,')
  [ -n "$rgb" ] && [ "${rgb%%,*}" -gt "${rgb##*,}" ]
}

library() {  # prints the library as JSON: macros (steps) and guns (bullets) by name
  python3 - "$TARN_MOUSE_HOME/Data" <<'PY'
import json, os, struct, sys
data = sys.argv[1]
def text(b):
    s = b.decode("utf-16-le")
    return s.split("\0")[0]
out = {"macros": {}, "guns": {}}
m = open(os.path.join(data, "macro.bin"), "rb").read()
for i in range(0, len(m), 3416):
    r = m[i:i + 3416]
    if struct.unpack_from("<I", r, 212)[0] == 1:
        continue
    n = struct.unpack_from("<H", r, 204)[0]
    steps = []
    for k in range(n):
        _, code, kind, _, delay = struct.unpack_from("<BBBBH", r, 216 + 16 * k)
        steps.append([code, kind, delay])
    out["macros"][text(r[100:200])] = steps
g = open(os.path.join(data, "gun.bin"), "rb").read()
for i in range(0, len(g), 576):
    r = g[i:i + 576]
    if struct.unpack_from("<I", r, 208)[0] == 1:
        continue
    n = r[200]
    out["guns"][text(r[100:200])] = [list(struct.unpack_from("<iiHH", r, 216 + 12 * j)[0:2]) +
                                     [struct.unpack_from("<H", r, 216 + 12 * j + 10)[0]] for j in range(n)]
print(json.dumps(out))
PY
}

# ---- recording ------------------------------------------------------------------------------
click "${macro_tab[@]}"
click "${first_item[@]}"
click "${as_played[@]}"
click "${record_btn[@]}"
wait_for recording 10 || fail "the record button did not start a recording"
# The server's times of what comes next, seen by a program of its own.
"$xi2_times" >"$work/times.log" 2>&1 &
pids+=($!)
wait_for "grep -q ready '$work/times.log'" 5 || fail "the event timer did not start"
# Away from the record button the clicks count: A held about 300 ms, B about 500 ms later and
# held 200, a click 400 ms after that, the button held 250.
outside=$(at 900 300)  # right of the window
xdotool mousemove $outside sleep 0.5 \
  keydown --delay 0 a sleep 0.3 keyup --delay 0 a sleep 0.5 keydown --delay 0 b sleep 0.2 keyup --delay 0 b sleep 0.4 \
  mousedown 1 sleep 0.25 mouseup 1 sleep 0.5
# Back on the record button: the click that stops the recording is not recorded. A hand rests on
# the button a moment before it clicks; xdotool's click in the same millisecond as its move can
# reach the recording before the window has handled the pointer's arrival.
xdotool mousemove $(at "${record_btn[@]}") sleep 0.3 click 1
wait_for "! recording" 10 || fail "the record button did not stop the recording"
recorded() { library >"$work/after_recording.json" && grep -q '"Recorded": \[\[' "$work/after_recording.json"; }
wait_for recorded 10
python3 - "$work/after_recording.json" "$work/times.log" <<'PY' || fail "the recorded steps are not the keys and clicks made: $(cat "$work/after_recording.json") $(cat "$work/times.log")"
import json, sys
steps = json.load(open(sys.argv[1]))["macros"]["Recorded"]
codes = [(c, k) for c, k, _ in steps]
want = [(4, 1), (4, 2), (5, 1), (5, 2), (0xF0, 1), (0xF0, 2)]
if codes != want:
    print("steps:", steps); sys.exit(1)
# The injected events as the server timed them: the first six after the timer started.
times = [int(l.split()[-1]) for l in open(sys.argv[2]) if l.startswith(("key", "button"))][:6]
pauses = [b - a for a, b in zip(times, times[1:])]
if len(pauses) != 5:
    print("server times:", times); sys.exit(1)
for (c, k, d), p in zip(steps, pauses):
    if abs(d - p) > 15:
        print("pause", d, "for", p, "in", steps, "server pauses", pauses); sys.exit(1)
if steps[-1][2] != 10:
    print("the last step keeps 10 ms:", steps); sys.exit(1)
PY
echo "ok: keys and clicks away from the record button are recorded, each pause within 15 ms"

# Stopped from the keyboard: the pointer rests on the window away from the record button, which
# keeps the focus; Space and C are recorded after the selected last step, Esc stops.
click "${record_btn[@]}"
wait_for recording 10 || fail "the record button did not start a second recording"
xdotool mousemove $(at 600 400) sleep 0.3 key space sleep 0.2 key c sleep 0.2
recording || fail "a key typed while recording stopped it"
xdotool key Escape
wait_for "! recording" 10 || fail "Esc did not stop the recording"
typed() {
  library >"$work/after_esc.json" || return 1
  python3 - "$work/after_recording.json" "$work/after_esc.json" <<'PY'
import json, sys
before = json.load(open(sys.argv[1]))["macros"]["Recorded"]
after = json.load(open(sys.argv[2]))["macros"]["Recorded"]
added = [(c, k) for c, k, _ in after[len(before):]]
sys.exit(0 if after[:len(before)][:-1] == before[:-1] and added == [(44, 1), (44, 2), (6, 1), (6, 2)] else 1)
PY
}
wait_for typed 10 || fail "the recording stopped with Esc is not the keys typed: $(cat "$work/after_esc.json")"
echo "ok: Esc stops a recording from the keyboard and only the typed keys are in it"

# ---- bullets --------------------------------------------------------------------------------
click "${gun_tab[@]}"
click "${first_item[@]}"
click "${bullets[@]}"
xdotool key 3 Return
sleep 0.4
type_into "${x_1[@]}" 5
type_into "${y_1[@]}" 12
type_into "${delay_1[@]}" 40
click "${y_up_2[@]}"
click "${y_up_2[@]}"
bullets_stored() {
  library >"$work/after_bullets.json" || return 1
  python3 - "$work/after_bullets.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["guns"]["Edited"]
sys.exit(0 if b == [[5, 12, 40], [0, 2, 10], [0, 0, 10]] else 1)
PY
}
wait_for bullets_stored 10 || fail "the bullets are not what was typed: $(cat "$work/after_bullets.json")"
echo "ok: typed and stepped bullets are stored"

if [ -n "${TARN_E2E_SCREENSHOTS:-}" ]; then
  shots=$TARN_E2E_SCREENSHOTS
  shot() {
    xdotool mousemove $(at 790 300)
    sleep 0.4
    import -window root -crop "800x572+$mx+$my" +repage "$shots/$1"
  }
  click "${second_item[@]}"  # the spray
  shot screenshot-gun-page.png
  click "${macro_tab[@]}"
  click "${first_item[@]}"
  shot screenshot-macro-page.png
  echo "ok: screenshots in $shots"
fi

# ---- to the mouse -----------------------------------------------------------------------------
# The macro on Top key 1, the pattern on Thumb key 3 (the button page's function menu and the
# selection dialogs: the first folder, its first item).
click_in() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
xdotool key Escape
click 120 73  # the button page
pick() {
  click "$1" "$2"
  choose_button_function "$3" || fail "the function menu did not open"
  wait_for "test -n \"\$(visible '$4')\"" 5 || fail "the $4 dialog did not open"
  xdotool key Down Tab Home
  sleep 0.3
  click_in "$(visible "$4")" 430 "$5"
  wait_for "test -z \"\$(visible '$4')\"" 5 || fail "OK did not close the $4 dialog"
}
pick 330 203 select_macro "Assign a macro" 359
pick 330 503 select_gun "Assign a recoil pattern" 389
ctl virtual reset-counters >/dev/null
click "${apply[@]}"
check_mouse() {
  ctl virtual dump --json >"$work/dump.json" || return 1
  python3 - "$work/dump.json" "$work/after_bullets.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s = s.get("state", s)
lib = json.load(open(sys.argv[2]))
buttons = {b["button"]: b for b in s["profiles"][0]["buttons"]}
macro = [b["macro"] for b in buttons.values() if "macro" in b]
gun = [b["gun"] for b in buttons.values() if "gun" in b]
if len(macro) != 1 or len(gun) != 1:
    sys.exit(1)
steps = lib["macros"]["Recorded"]
actions = macro[0]["actions"]
if len(actions) != len(steps):
    sys.exit(1)
for a, (code, kind, delay) in zip(actions, steps):
    if a["kind"] != ("press" if kind == 1 else "release") or a["code"] != code:
        sys.exit(1)
    lo, hi = a["delay_range_ms"]
    if not lo <= delay <= hi:
        sys.exit(1)
want = lib["guns"]["Edited"]
got = gun[0]["bullets"]
if len(got) != len(want):
    sys.exit(1)
for g, (x, y, delay) in zip(got, want):
    if (g["x"], g["y"]) != (x, y) or not g["delay_ms"] <= delay <= g["delay_max_ms"]:
        sys.exit(1)
PY
}
wait_for check_mouse 15 || { cat "$work/dump.json"; fail "the mouse does not play the recorded macro and the edited pattern"; }
echo "ok: applied, the mouse has the recorded macro and the edited pattern"

# ---- folder deletes ---------------------------------------------------------------------------
# Both folders go (the question is answered with Enter on OK); the buttons keep their copies.
delete_folder() {  # tab x y
  click "$1" "$2"
  click 376 135  # btn_delete_macro_floder / btn_delete_gun_floder
  wait_for "test -n \"\$(visible Warning)\"" 5 || fail "the folder delete did not ask"
  xdotool key Return
  wait_for "test -z \"\$(visible Warning)\"" 5 || fail "Enter did not answer the question"
}
delete_folder "${macro_tab[@]}"
delete_folder "${gun_tab[@]}"
detached() {
  ctl show --json >"$work/show.json" || return 1
  python3 - "$work/show.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
p = s["profiles"][0] if "profiles" in s else s["configuration"]["profiles"][0]
kept = [b for b in p["buttons"] if b["function"] in ("select_macro", "select_gun")]
sys.exit(0 if len(kept) == 2 and all("no longer in the library" in b["label"] for b in kept) else 1)
PY
}
wait_for detached 10 || fail "the buttons did not keep their copies: $(cat "$work/show.json")"
ctl virtual reset-counters >/dev/null
click "${apply[@]}"
wait_for check_mouse 15 || { cat "$work/dump.json"; fail "after the folder deletes the mouse lost the macro or the pattern"; }
echo "ok: deleted folders leave their buttons working copies, marked as no longer in the library"
echo "6 passed, 0 failed"
