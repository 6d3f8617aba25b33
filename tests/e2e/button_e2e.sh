#!/usr/bin/env bash
# The button page against the virtual mouse on a real X server (Xvfb), with the session-wide
# XInput2 input hook:
#   the key field of the key combination dialog captures once activated (a click, or Space from
#   the keyboard), one key, the last event winning (A down, B down, B up, A up gives A), with the
#   modifiers from the boxes; after `setxkbmap de` the key that types z (where a US keyboard has
#   Y) is stored as key_Y, given from the keyboard alone: Tab passes the field without a key,
#   Space activates it, and after the key Tab leaves it and Enter confirms; applied, both
#   combinations reach the mouse.
# With TARN_E2E_SCREENSHOTS=DIR it also assigns a macro and a recoil pattern and leaves screenshots
# of the page with its function menu open and of the key combination dialog there.
# Usage: button_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools Xvfb xdotool xdpyinfo setxkbmap import python3

e2e_init
start_xvfb
start_virtual_mouse

shots=${TARN_E2E_SCREENSHOTS:-}
if [ -n "$shots" ]; then
  write_libraries  # a small macro and recoil library to pick from
fi

start_tarn_mouse

# Clicks at a position inside a window.
click_in() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
# The colour of one pixel of a window, as #rrggbb.
pixel() { import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }
# A fingerprint of what the key field shows.
field() { import -window "$dialog" -crop 340x40+40+150 rgb:- 2>/dev/null | md5sum; }
# Presses a key and waits until the key field shows another key.
press() {
  local before
  before=$(field)
  xdotool key "$1"
  wait_for "test \"\$(field)\" != '$before'" 10 || fail "the key field did not take the key $1"
}

# Positions inside the main window (main.ui): the left column of button controls, Apply.
thumb_1=(330 403)  # button8_btn
thumb_2=(330 453)  # button9_btn
apply=(120 523)
# Inside the key combination dialog (shortcut.ui): the Ctrl box, the key field, OK.
ctrl_box=(70 93)
key_field=(210 170)
focus_ring=(21 170)  # the key field's left border: the accent while it has the focus, lighter
focused() { test "$(pixel "$dialog" "${focus_ring[@]}")" = '#1FC8B4'; }    # while it waits
capturing() { test "$(pixel "$dialog" "${focus_ring[@]}")" = '#43DCC9'; }  # for a key
ok=(350 290)

# Opens the key combination dialog of a button control: its function menu, Keyboard, Key
# combination.
open_dialog() {
  local tries
  for tries in 1 2 3; do
    click_in "$main" "$1" "$2"
    choose_button_function shortcut && wait_for "test -n \"\$(visible 'Key combination')\"" 10 && break
    xdotool key Escape Escape
  done
  dialog=$(visible 'Key combination')
  [ -n "$dialog" ] || fail "the key combination dialog did not open"
}
# Clicks the key field and waits until it waits for a key.
activate_field() {
  click_in "$dialog" "${key_field[@]}"
  wait_for capturing 10 || fail "a click on the key field did not start a capture"
}

close_with_ok() {
  click_in "$dialog" "${ok[@]}"
  wait_for "test -z \"\$(visible 'Key combination')\"" 5 || fail "OK did not close the dialog"
}

# A letter with Ctrl from its box: A down, B down, B up, A up gives A (the last event), and the
# capture ends when both are up.
open_dialog "${thumb_1[@]}"
grep -q "input hook: xinput2" "$work/app.log" || fail "the program did not take the XInput2 hook"
click_in "$dialog" "${ctrl_box[@]}"
activate_field
before=$(field)
xdotool keydown a keydown b keyup b keyup a
wait_for "! capturing && test \"\$(field)\" != '$before'" 10 || fail "the key field did not take one key and end"
close_with_ok
echo "ok: a click on the key field captures one key, the last event winning"

# A German keyboard: the key that types z sits where a US keyboard has Y. From the keyboard
# alone: Tab to the field passes it without a key, Space starts the capture, and after z, Tab
# leaves the field and Enter on OK confirms.
setxkbmap de || fail "setxkbmap de"
open_dialog "${thumb_2[@]}"
for tries in 1 2 3 4 5 6 7 8; do
  focused && break
  xdotool key Tab
  sleep 0.3
done
focused || fail "Tab did not reach the key field"
before=$(field)
capturing && fail "the focus alone started a capture"
xdotool key space
wait_for capturing 10 || fail "Space on the key field did not start a capture"
xdotool key z
wait_for "! capturing" 10 || fail "the capture did not end after one key"
test "$(field)" != "$before" || fail "the key field did not take z"
xdotool key Tab
sleep 0.3
focused && fail "Tab did not leave the key field"
xdotool key Tab Return
wait_for "test -z \"\$(visible 'Key combination')\"" 5 || fail "Tab and Enter did not confirm the dialog"
setxkbmap us
echo "ok: from the keyboard alone the key that types z after setxkbmap de is given and confirmed"

click_in "$main" "${apply[@]}"
check_buttons() {
  ctl virtual dump --json | python3 -c '
import json, sys
s = json.load(sys.stdin)
s = s.get("state", s)
b = {x["button"]: x for x in s["profiles"][0]["buttons"]}
# Ctrl+A has the bytes of the select-all function too: the key and modifiers tell.
ok = (b[8].get("key_code") == 4 and b[8].get("modifiers") == ["ctrl"]
      and b[9].get("function") == "shortcut" and b[9].get("key_code") == 28 and b[9].get("key") == "key_Y"
      and b[9].get("modifiers") == [])
sys.exit(0 if ok else 1)'
}
wait_for check_buttons 15 || {
  ctl virtual dump --json | python3 -c 'import json, sys; s = json.load(sys.stdin); print(s.get("state", s)["profiles"][0]["buttons"])'
  fail "the mouse did not get the two key combinations"
}
echo "ok: applied, the mouse has Ctrl+A on button 8 and key_Y (28) on button 9"

if [ -n "$shots" ]; then
  shot() { import -window root -crop "800x572+$1+$2" +repage "$shots/$3"; }
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y
  # A macro on Top key 1 and a recoil pattern on Thumb key 3: the first folder, its first item.
  pick() {
    click_in "$main" "$1" "$2"
    choose_button_function "$3" || fail "the function menu did not open"
    wait_for "test -n \"\$(visible '$4')\"" 5 || fail "the $4 dialog did not open"
    xdotool key Down Tab Down
    sleep 0.3
    click_in "$(visible "$4")" 430 "$5"
    wait_for "test -z \"\$(visible '$4')\"" 5 || fail "OK did not close the $4 dialog"
  }
  pick 330 203 select_macro "Assign a macro" 359
  pick 330 503 select_gun "Assign a recoil pattern" 389
  # The function menu of Top key 2 with its first group open.
  click_in "$main" 330 253
  sleep 0.6
  xdotool mousemove $((mx + 300)) $((my + 283)) sleep 0.2 mousemove $((mx + 310)) $((my + 284)) sleep 0.8
  xdotool mousemove $((mx + 520)) $((my + 290)) sleep 0.5
  shot "$mx" "$my" screenshot-buttons-menu.png
  xdotool key Escape Escape
  # The key combination dialog of Right key 1: Ctrl and Shift held with T.
  open_dialog 700 453
  click_in "$dialog" "${ctrl_box[@]}"
  click_in "$dialog" 167 93
  activate_field
  press t
  xdotool mousemove $((mx + 790)) $((my + 300)) sleep 0.3
  shot "$mx" "$my" screenshot-shortcut.png
  click_in "$dialog" 240 290
  echo "ok: screenshots in $shots"
fi
echo "3 passed, 0 failed"
