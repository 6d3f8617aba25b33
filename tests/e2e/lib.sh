# What the end-to-end scripts share. Source it after setting `app` (the application folder).
#   e2e_init            a work folder, cleanup on exit
#   start_xvfb [WxH]    an X server on a free display (DISPLAY exported), kept for the test
#   start_weston [WxH]  a headless Weston on a socket of the work folder (WAYLAND_DISPLAY and
#                       XDG_RUNTIME_DIR exported, DISPLAY unset), kept for the test
#   start_virtual_mouse a virtual mouse on a socket of the work folder; the program talks to it
#   wait_for CMD [S]    waits up to S seconds (default 5) for CMD to succeed
#   fail MSG            prints the logs and ends the test with 1
#   ctl ARGS            tarnctl against the test's application folder
#   visible TITLE       the first visible window with that title; visible_main the main window's
#   start_tarn_mouse [ARGS]
#                       the desktop program in the background (output in app.log); waits for its
#                       main window and sets `main` to it
#   write_libraries     a small macro and recoil library in the application folder
#   menu_shown          whether one of the program's popup menus is on the screen
#   choose_button_function ITEM
#                       picks ITEM of the button page's function menu with the keyboard

# The folder of these scripts (library_records.py lives here too).
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

pids=()
e2e_init() {
  work=$(mktemp -d /tmp/tarn-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  export TARN_MOUSE_HOME=$work/home
  export TARN_MOUSE_TRANSPORT=virtual
  export TARN_MOUSE_INSTANCE=e2e-$$
  export TARN_VIRTUAL_MOUSE=$work/mouse.sock
  export GSETTINGS_BACKEND=memory  # the pointer settings a write applies stay in the test
  mkdir -p "$TARN_MOUSE_HOME"
}

e2e_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*"
  local f
  for f in "$work"/*.log; do
    [ -e "$f" ] || continue
    echo "--- $(basename "$f")"
    cat "$f"
  done
  [ -n "${DISPLAY:-}" ] && command -v import >/dev/null && import -window root "/tmp/tarn-e2e-failure-$$.png" 2>/dev/null
  exit 1
}

wait_for() {
  local cmd=$1 limit=${2:-5} i
  for ((i = 0; i < limit * 10; i++)); do
    eval "$cmd" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# Xvfb picks a free display itself (-displayfd), so tests can run side by side; -noreset keeps
# its keymap when the last client leaves.
start_xvfb() {
  local size=${1:-1280x1024} fifo=$work/displayfd n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 10 n <"$fifo" || fail "Xvfb did not start"
  export DISPLAY=:$n
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE  # the program is an X client of this server only
  wait_for "xdpyinfo" 10 || fail "Xvfb did not answer on $DISPLAY"
}

# Weston's headless backend renders with pixman into memory; --debug lets weston-debug read its
# scene graph and weston-screenshooter take the screen. Its runtime folder is the work folder's,
# so parallel runs never meet.
start_weston() {
  local size=${1:-1280x1024}
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  export WAYLAND_DISPLAY=wayland-e2e
  unset DISPLAY
  weston --backend=headless-backend.so --use-pixman --debug --socket="$WAYLAND_DISPLAY" \
    --width="${size%x*}" --height="${size#*x}" --idle-time=0 >"$work/weston.log" 2>&1 &
  pids+=($!)
  wait_for "test -S '$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY'" 10 || fail "Weston did not start"
  wait_for "weston-debug -l" 10 || fail "Weston did not answer on $WAYLAND_DISPLAY"
}

start_virtual_mouse() {
  "$app/tarn-virtual-mouse" --no-memory "$@" >"$work/mouse.log" 2>&1 &
  pids+=($!)
  wait_for "test -S '$TARN_VIRTUAL_MOUSE'" || fail "the virtual mouse did not start"
}

ctl() { "$app/tarnctl" --home "$TARN_MOUSE_HOME" "$@"; }

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
visible_main() { visible "Tarn Mouse Configurator"; }

start_tarn_mouse() {
  "$app/tarn-mouse" "$@" >"$work/app.log" 2>&1 &
  pids+=($!)
  wait_for 'test -n "$(visible_main)"' 20 || fail "the main window did not appear"
  main=$(visible_main)
}

# Two macro folders with a macro each and a recoil folder with a pattern, written before the
# program starts: Office/"Copy and paste", Games/"Quick build", Rifles/"AK burst".
write_libraries() {
  PYTHONPATH="$e2e_dir" PYTHONDONTWRITEBYTECODE=1 python3 - "$TARN_MOUSE_HOME/Data" <<'PY'
import sys
from library_records import gun, macro, write
write(sys.argv[1],
      [macro("Office"), macro("Office", "Copy and paste", 4), macro("Games"), macro("Games", "Quick build", 8)],
      [gun("Rifles"), gun("Rifles", "AK burst", loop=1, delay=0)])
PY
}

# A popup menu is a window of the program without a title of its own: Qt names it after the
# program (the main window and the dialogs have titles). Keys typed before it shows would reach
# the control under the focus instead.
menu_shown() {
  local id
  for id in $(xdotool search --onlyvisible --classname tarn-mouse 2>/dev/null); do
    case $(xdotool getwindowname "$id" 2>/dev/null) in "" | tarn-mouse) return 0 ;; esac
  done
  return 1
}

# Once the button page's function menu is opening (a click or Enter on a button control), walks
# it with the arrow keys to ITEM and picks it with Enter, as a keyboard user does. The key paths
# follow buttonmenu.xml: a top-level item is reached with Down from no item chosen, a submenu's
# first item with Right.
choose_button_function() {
  local keys
  case $1 in
    shortcut) keys="Down Down Down Down Down Right" ;;                # Keyboard > Key combination
    select_macro) keys="Down Down Down Down Down Down Down Down" ;;   # Macro
    select_gun) keys="Down Down Down Down Down Down Down Down Down Right" ;;  # Recoil > Recoil pattern
    *) echo "choose_button_function: no key path to $1" >&2; return 2 ;;
  esac
  wait_for menu_shown 20 || return 1
  xdotool key $keys Return
}
