#!/usr/bin/env bash
# The cable comes out halfway through `tarnctl apply`: apply stops with a non-zero exit and says
# which step failed; after the cable is back, the next apply sends every block and leaves the
# mouse exactly as a mouse that got the configuration in one go.
# Usage: unplug_during_apply.sh APP_DIR
set -uo pipefail
app=$1
source "$(dirname "$0")/lib.sh"
need_tools python3

e2e_init
start_virtual_mouse
ctl show >/dev/null 2>&1  # the first start makes the store
packets_sent() { [ -f "$work/trace" ] && grep -c '^\(set\|write\)' "$work/trace" || echo 0; }

# A full write with its pauses takes well over a second; pull the cable after 20 packets.
ctl --transport virtual apply --trace "$work/trace" >"$work/apply1.out" 2>"$work/apply1.log" &
apply=$!
wait_for '[ "$(packets_sent)" -ge 20 ]' 20 || fail "apply did not start sending"
ctl --transport virtual virtual unplug >/dev/null || fail "virtual unplug"
wait "$apply"
status=$?
[ "$status" -ne 0 ] || fail "apply said it succeeded although the mouse was unplugged halfway"
grep -q "the write failed at .*not sent" "$work/apply1.log" || fail "apply did not name the failed step"
echo "ok: unplugged halfway, apply exits $status: $(tail -1 "$work/apply1.log")"

# Back in: everything goes out again.
ctl --transport virtual virtual plug >/dev/null || fail "virtual plug"
ctl --transport virtual virtual reset-counters >/dev/null || fail "virtual reset-counters"
ctl --transport virtual apply >"$work/apply2.out" 2>"$work/apply2.log" || fail "apply after plugging back failed"
ctl --transport virtual virtual dump --json >"$work/after.json" || fail "virtual dump"

# The same configuration written in one go to a fresh mouse.
"$app/tarn-virtual-mouse" --no-memory --socket "$work/ref.sock" >"$work/ref.log" 2>&1 &
pids+=($!)
wait_for "test -S '$work/ref.sock'" || fail "the reference mouse did not start"
TARN_VIRTUAL_MOUSE=$work/ref.sock ctl --transport virtual apply --no-wait >/dev/null 2>&1 || fail "reference apply"
TARN_VIRTUAL_MOUSE=$work/ref.sock ctl --transport virtual virtual dump --json >"$work/ref.json" || fail "reference dump"

python3 - "$work/after.json" "$work/ref.json" <<'EOF' || fail "the mouse does not hold the configuration after the second apply"
import json, sys
def state(path):
    s = json.load(open(path))
    return s.get("state", s)
after, ref = state(sys.argv[1]), state(sys.argv[2])
c = after["counters"]
if not (c["settings_blocks"] == [1] * 5 and c["button_blocks"] == [1] * 5 and c["global_blocks"] == 1
        and c["malformed"] == 0):
    sys.exit("not every block was sent: %s" % json.dumps(c))
for s in (after, ref):
    s.pop("counters", None)
if after != ref:
    for key in sorted(set(after) | set(ref)):
        if after.get(key) != ref.get(key):
            print("differs:", key)
    sys.exit(1)
EOF
echo "ok: plugged back, apply sends every block and the mouse matches the configuration"
echo "2 passed, 0 failed"
