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
  setpriv --reuid=65534 --regid=65534 --clear-groups "$app/tarnctl" --home /tmp/nobody --transport hid apply \
    >/dev/null 2>"$out/denied-$layout.txt"
  [ $? = 1 ] && grep -q "may not open" "$out/denied-$layout.txt" || fail "$layout: no word on the permission"

  kill $pid; wait $pid 2>/dev/null
  sleep 0.3
done

if [ ${#failures[@]} -eq 0 ]; then echo passed >$out/status; else printf '%s\n' "${failures[@]}" >$out/status; fi
cat $out/status
