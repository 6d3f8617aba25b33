#!/usr/bin/env bash
# Runs inside the kernel test VM (see run.sh) as root, with the host's root read-only and /tmp,
# /run fresh: for each report descriptor layout of tarn-uhid-mouse, the probe's choice, an apply
# compared byte for byte with the same apply against tarn-virtual-mouse, a press on the mouse seen
# by `tarnctl watch` through the hidraw node, and the word a user without access gets.
# Writes "passed" or the failures to /tmp/out/status.
set -u
build=${1:?build folder}
app="$build/app"
out=/tmp/out
failures=()
fail() { failures+=("$1"); echo "FAIL: $1"; }
if dmesg 2>/dev/null | grep -q "Hypervisor detected: KVM"; then echo "VM: KVM"; else echo "VM: software emulation"; fi
echo "VM: booted in $(cut -d' ' -f1 /proc/uptime) s"

tarnctl() { "$app/tarnctl" "$@"; }
# Another user cannot enter a build under a private home (a clone in /root): they run a copy.
other_app=/tmp/other-app
rm -rf "$other_app" && mkdir -p "$other_app" && cp -a "$app/tarnctl" "$app/Data.ini" "$app/Data" "$app/res" "$other_app/" &&
  chmod -R a+rX "$other_app" || fail "a copy of tarnctl for another user"
# A varied configuration: settings of several profiles, a light mode, a key on a button.
make_home() {
  rm -rf "$1" && mkdir -p "$1"
  tarnctl --home "$1" set profile.2.dpi.3=1600 profile.1.rate=1000 profile.1.button.5=key:ctrl+c \
    light.mode=breathing profile.1.light.color=#ff8800 profile.3.rate=250 >/dev/null || fail "set"
}

# The reference: the same apply against the virtual mouse.
make_home /tmp/ref
TARN_VIRTUAL_MOUSE=/tmp/ref.sock "$app/tarn-virtual-mouse" --socket /tmp/ref.sock --no-memory 2>/dev/null &
ref_pid=$!
for _ in $(seq 50); do [ -S /tmp/ref.sock ] && break; sleep 0.1; done
TARN_VIRTUAL_MOUSE=/tmp/ref.sock tarnctl --home /tmp/ref --transport virtual apply --no-wait --trace "$out/trace-virtual.txt" >/dev/null ||
  fail "apply against the virtual mouse"
TARN_VIRTUAL_MOUSE=/tmp/ref.sock tarnctl virtual dump --json >"$out/dump-virtual.json"
kill $ref_pid; wait $ref_pid 2>/dev/null

# layout, expected feature/output/events report IDs, whether feature and output share a node
expectations=("a 0 0 0 same" "b 5 6 7 same" "c 0 2 0 apart" "d 0 0 0 same")
for e in "${expectations[@]}"; do
  read -r layout fid oid eid where <<<"$e"
  echo "== layout $layout"
  export TARN_VIRTUAL_MOUSE=/tmp/uhid-$layout.sock
  "$app/tarn-uhid-mouse" --layout "$layout" --socket "$TARN_VIRTUAL_MOUSE" 2>"$out/mouse-$layout.log" &
  pid=$!
  nodes=1
  [ "$layout" = c ] || [ "$layout" = d ] && nodes=2
  for _ in $(seq 100); do
    [ -S "$TARN_VIRTUAL_MOUSE" ] && [ "$(ls /dev/hidraw* 2>/dev/null | wc -l)" -ge "$nodes" ] && break
    sleep 0.1
  done
  sleep 0.2
  make_home /tmp/h

  tarnctl --home /tmp/h --transport hid device --probe --json >"$out/probe-$layout.json" || fail "$layout: probe exit"
  python3 - "$out/probe-$layout.json" "$fid" "$oid" "$eid" "$where" <<'PY' || fail "$layout: probe choice"
import json, sys
j = json.load(open(sys.argv[1]))
c = j["chosen"]
ids = [c[k]["report_id"] for k in ("feature", "output", "events")]
want = [int(x) for x in sys.argv[2:5]]
same = c["feature"]["path"] == c["output"]["path"]
ok = ids == want and same == (sys.argv[5] == "same") and c["events"]["path"] == c["feature"]["path"] \
    and c["from_descriptors"] and j["opened"]
if not ok:
    print(json.dumps(c, indent=1))
sys.exit(0 if ok else 1)
PY

  tarnctl --home /tmp/h --transport hid apply --trace "$out/trace-$layout.txt" >"$out/apply-$layout.txt" 2>&1 ||
    fail "$layout: apply exit $?"
  cmp -s "$out/trace-$layout.txt" "$out/trace-virtual.txt" || fail "$layout: the trace differs from the virtual mouse's"
  tarnctl virtual dump --json >"$out/dump-$layout.json"
  python3 - "$out/dump-$layout.json" "$out/dump-virtual.json" <<'PY' || fail "$layout: the memory differs from the virtual mouse's"
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:3])
sys.exit(0 if a == b else 1)
PY

  tarnctl --home /tmp/h --transport hid watch --count 1 --timeout 10 >"$out/watch-$layout.txt" 2>&1 &
  watch_pid=$!
  for _ in $(seq 50); do grep -q ready "$out/watch-$layout.txt" && break; sleep 0.1; done
  sleep 0.3
  tarnctl virtual press profile >/dev/null
  wait $watch_pid || fail "$layout: watch saw no press"
  grep -q '"event":"profile"' "$out/watch-$layout.txt" || fail "$layout: the press was not a profile event"

  # A user the nodes are not open to (no udev rule here: they are root's, 0600).
  mkdir -p /tmp/nobody && chmod 777 /tmp/nobody
  setpriv --reuid=65534 --regid=65534 --clear-groups "$other_app/tarnctl" --home /tmp/nobody --transport hid apply \
    >/dev/null 2>"$out/denied-$layout.txt"
  [ $? = 1 ] && grep -q "may not open" "$out/denied-$layout.txt" || fail "$layout: no word on the permission"

  kill $pid; wait $pid 2>/dev/null
  sleep 0.3
done

# With udevd: arrival and removal seen by the monitor, an unplug in the middle of an apply, and
# the packaged rule.
cache=${2:-}
if [ -x "$cache/udev/bin/udevadm" ]; then
  echo "== udev"
  ln -sf "$cache/udev/bin/udevadm" /run/systemd-udevd
  ln -sf "$cache/udev/bin/udevadm" /run/udevadm
  mkdir -p /run/udev/rules.d
  cp "$cache/udev/lib/udev/rules.d/50-udev-default.rules" /run/udev/rules.d/
  /run/systemd-udevd --daemon 2>"$out/udevd.log"
  export TARN_VIRTUAL_MOUSE=/tmp/uhid-udev.sock
  "$app/tarn-uhid-mouse" --layout b --socket "$TARN_VIRTUAL_MOUSE" 2>"$out/mouse-udev.log" &
  pid=$!
  for _ in $(seq 100); do [ -S "$TARN_VIRTUAL_MOUSE" ] && ls /dev/hidraw* >/dev/null 2>&1 && break; sleep 0.1; done
  /run/udevadm settle
  make_home /tmp/h

  tarnctl --home /tmp/h --transport hid watch --count 2 --timeout 20 >"$out/watch-udev.txt" 2>&1 &
  watch_pid=$!
  for _ in $(seq 50); do grep -q ready "$out/watch-udev.txt" && break; sleep 0.1; done
  sleep 0.3
  tarnctl virtual unplug >/dev/null
  sleep 1
  tarnctl virtual plug >/dev/null
  wait $watch_pid || fail "udev: watch did not see the removal and the arrival"
  grep -q '"event":"removed"' "$out/watch-udev.txt" && grep -q '"event":"arrived"' "$out/watch-udev.txt" ||
    fail "udev: removal and arrival"
  /run/udevadm settle

  tarnctl --home /tmp/h --transport hid apply >"$out/apply-unplugged.txt" 2>&1 &
  apply_pid=$!
  sleep 0.5
  tarnctl virtual unplug >/dev/null
  wait $apply_pid
  status=$?
  [ $status = 1 ] && grep -q "the write failed at" "$out/apply-unplugged.txt" || fail "udev: an unplug in the middle of an apply (exit $status)"
  tarnctl virtual plug >/dev/null
  /run/udevadm settle

  # The packaged rule: mode 0660 and the uaccess tag on the mouse's nodes, which a user of the
  # node's group (standing in for the seat's ACL, which needs logind) then opens.
  cp "$(dirname "$0")/../../data/70-tarn-mouse.rules" /run/udev/rules.d/
  /run/udevadm control --reload
  /run/udevadm trigger --action=add --subsystem-match=hidraw
  /run/udevadm settle
  for n in /dev/hidraw*; do
    [ "$(stat -c %a "$n")" = 660 ] || fail "udev: $n is not mode 0660 under the rule"
    /run/udevadm info "$n" | grep -q "TAGS=.*uaccess" || fail "udev: $n has no uaccess tag"
  done
  rm -rf /tmp/nobody && mkdir -p /tmp/nobody && chmod 777 /tmp/nobody
  setpriv --reuid=65534 --regid=65534 --groups=0 "$other_app/tarnctl" --home /tmp/nobody --transport hid apply \
    >"$out/apply-rule.txt" 2>&1 || fail "udev: apply as a user allowed by the rule"
  kill $pid; wait $pid 2>/dev/null
  echo "== desktop program"
  # Bounded: a program left with a message box open may not end on SIGTERM.
  timeout -k 10 240 bash "$(dirname "$0")/gui_in_vm.sh" "$app" >"$out/gui.txt" 2>&1 || fail "desktop program (gui.txt)"
  grep '^ok:' "$out/gui.txt"
else
  echo "== udev: skipped (no udev unpacked in the cache)"
fi

if [ ${#failures[@]} -eq 0 ]; then echo passed >$out/status; else printf '%s\n' "${failures[@]}" >$out/status; fi
cat $out/status
