#!/usr/bin/env bash
# The desktop program as a native Wayland client (QT_QPA_PLATFORM=wayland) on a headless Weston,
# a desktop without a system tray, against the virtual mouse:
#   started with an argument the window still shows (there is no tray to hide into); it is drawn
#   whole (a screenshot is not blank and has the accent colour); the input hook is one that sees
#   Wayland input (evdev, else the in-window capture), never XInput2; a second start exits with 1
#   and brings the window back above another client's; unplugged, the window goes down to the
#   task bar and a second start shows the warning; plugged back, a second start shows the window.
# Weston's headless backend has no seat, so no pointer or key can be sent: moving the window by
# its caption is covered by the GUI tests.
# With TARN_E2E_SCREENSHOTS=DIR it leaves the screenshot there (screenshot-wayland.png).
# Usage: wayland_e2e.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools weston weston-debug weston-screenshooter weston-flower convert python3
plugins=$(dirname "$(dirname "$(find /usr/lib -path '*/qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -1)")")
[ -n "$plugins" ] && [ "$plugins" != . ] || { echo "SKIP: Qt's Wayland platform (qt6-wayland) is not installed"; exit 77; }

e2e_init
start_weston 1280x1024
start_virtual_mouse
export QT_QPA_PLATFORM=wayland

scene() { weston-debug scene-graph 2>/dev/null; }
# The top-level windows of the desktop layer, topmost first: "title x y width height" a line
# (awk rather than python: it is polled, and a loaded machine starts python slowly).
windows() {
  scene | awk -v q="'" '
    /top-level window / {
      title = substr($0, index($0, "top-level window " q) + 18)
      title = substr(title, 1, index(title, q " of ") - 1)
      next
    }
    /position: \(/ && title != "" {
      p = $0
      sub(/.*position: \(/, "", p)
      sub(/->/, " ", p)
      gsub(/[(),]/, " ", p)
      split(p, n, " ")
      print title, n[1], n[2], n[3] - n[1], n[4] - n[2]
      title = ""
    }'
}
# Every reader takes the whole list, so nothing upstream ends on a closed pipe (pipefail).
main_shown() { windows | grep '^Tarn Mouse Configurator ' >/dev/null; }
main_on_top() { windows | sed -n 1p | grep '^Tarn Mouse Configurator ' >/dev/null; }
warning_shown() { windows | grep '^Warning ' >/dev/null; }

"$app/tarn-mouse" --hidden >"$work/app.log" 2>&1 &
pids+=($!)
wait_for main_shown 20 || fail "the main window did not appear (started with an argument, without a tray)"
read -r _ _ _ X Y WIDTH HEIGHT < <(windows | grep '^Tarn Mouse Configurator ' | sed 's/^Tarn Mouse Configurator/_ _ _/')
echo "ok: without a tray the window shows even when started with an argument ($WIDTH x $HEIGHT at $X,$Y)"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 572 ] || fail "the window is $WIDTH x $HEIGHT, not 800 x 572"

wait_for "grep -q '^tarn-mouse: input hook: [a-z0-9]*$' '$work/app.log'" 10 || fail "the program did not say which input hook it uses"
hook=$(sed -n 's/^tarn-mouse: input hook: \([a-z0-9]*\)$/\1/p' "$work/app.log" | head -1)
case "$hook" in
  evdev | window) echo "ok: the input hook on Wayland is $hook" ;;
  *) fail "the input hook on Wayland is '$hook'" ;;
esac

# The screen as Weston has it: the window drawn whole, in its colours. The first frames may still
# be on their way, so the screen is taken again until it shows them.
mkdir -p "$work/shots"
window_drawn() {
  rm -f "$work/shots"/*.png
  (cd "$work/shots" && weston-screenshooter) || return 1
  local shot
  shot=$(ls "$work/shots"/*.png 2>/dev/null | head -1)
  [ -n "$shot" ] || return 1
  convert "$shot" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/window.png" || return 1
  read -r colours accent < <(convert "$work/window.png" -depth 8 rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
pixels = [data[i:i + 3] for i in range(0, len(data) - 2, 3)]
accent = (0x1F, 0xC8, 0xB4)
near = sum(1 for p in pixels if all(abs(a - b) <= 12 for a, b in zip(p, accent)))
print(len(set(pixels)), near)')
  [ "${colours:-0}" -gt 200 ] && [ "${accent:-0}" -gt 500 ]
}
colours=0 accent=0
wait_for window_drawn 10 || fail "the window looks blank ($colours colours) or lacks the accent ($accent pixels)"
echo "screenshot: $colours colours, $accent pixels of the accent"
echo "ok: the screenshot shows the window with its accent"
if [ -n "${TARN_E2E_SCREENSHOTS:-}" ]; then cp "$work/window.png" "$TARN_E2E_SCREENSHOTS/screenshot-wayland.png"; fi

# Another client's window on top; a second start ends with 1 and brings ours above it.
weston-flower >"$work/flower.log" 2>&1 &
pids+=($!)
wait_for "windows | sed -n 1p | grep '^Flower ' >/dev/null" 10 || fail "another client's window did not come on top"
"$app/tarn-mouse" >"$work/second.log" 2>&1
rc=$?
[ $rc -eq 1 ] || fail "a second start ended with $rc, not 1"
wait_for main_on_top 10 || { windows; fail "the second start did not bring the window on top"; }
echo "ok: a second start exits with 1 and brings the window on top"

# Unplugged: without a tray the window goes down rather than away; a second start then warns.
ctl virtual unplug >/dev/null || fail "virtual unplug"
wait_for "! main_shown" 10 || fail "unplugging left the window up"
"$app/tarn-mouse" >"$work/third.log" 2>&1
wait_for warning_shown 10 || { windows; fail "a second start without the mouse showed no warning"; }
echo "ok: unplugged, the window goes down and a second start shows the warning"

# Plugged back: a second start shows the window again (the warning stays until answered).
# The program notices the mouse back on its own time: until then a second start warns again.
ctl virtual plug >/dev/null || fail "virtual plug"
shown_again() {
  local until=$((SECONDS + 30))
  while ((SECONDS < until)); do
    "$app/tarn-mouse" >>"$work/fourth.log" 2>&1
    wait_for main_shown 2 && return 0
  done
  return 1
}
shown_again || { windows; fail "plugged back, a second start did not show the window"; }
echo "ok: plugged back, a second start shows the window"
grep -q 'QSystemTrayIcon\|Segmentation\|ASSERT' "$work/app.log" && fail "the program complained"
echo "PASS"
