#!/usr/bin/env bash
# Several programs writing one store at once: every change that was reported done is still there.
# Processes, not threads: each tarnctl is a program of its own, as a user's shell would start it.
# Usage: store_writers_e2e.sh APP_DIR
set -euo pipefail
app=$1
. "$(dirname "$0")/lib.sh"
e2e_init
start_virtual_mouse

configs() { ctl list --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["configurations"]))'; }

ctl export --json --config 0 "$work/one.json" 2>"$work/export.log" || fail "no export"
[ "$(configs)" = 1 ] || fail "a fresh store should hold one configuration"

# 1. Parallel imports: each one reported done is in the store.
n=12
importers=()
for i in $(seq 1 $n); do
  ctl import --json "$work/one.json" >"$work/import-$i.out" 2>"$work/import-$i.err" &
  importers+=($!)
done
for p in "${importers[@]}"; do wait "$p" || true; done
done_count=$(cat "$work"/import-*.out | grep -c '^Imported configuration' || true)
[ "$done_count" = $n ] || fail "only $done_count of $n imports said they were done: $(cat "$work"/import-*.err)"
[ "$(configs)" = $((n + 1)) ] || fail "$n parallel imports left $(($(configs) - 1)) configurations"

# 2. An import loop against a set loop: nothing lost on either side.
( for i in $(seq 1 8); do ctl import --json "$work/one.json" >/dev/null 2>>"$work/loop-import.log" || exit 1; done ) &
importer=$!
for i in $(seq 1 8); do
  ctl set --config 0 "profile.1.dpi.1=$((100 * i + 400))" >/dev/null 2>>"$work/loop-set.log" ||
    fail "set $i failed: $(cat "$work/loop-set.log")"
  got=$(ctl get --config 0 profile.1.dpi.1)
  [ "$got" = "$((100 * i + 400))" ] || fail "set $i was lost: level 1 reads $got"
done
wait $importer || fail "an import of the loop failed: $(cat "$work/loop-import.log")"
[ "$(configs)" = $((n + 9)) ] || fail "the import loop lost configurations: $(configs) of $((n + 9))"
[ "$(ctl get --config 0 profile.1.dpi.1)" = 1200 ] || fail "the set loop's last value was lost"

# 3. A set made while an apply writes survives the apply's save.
ctl --transport virtual apply --config 0 >"$work/apply.log" 2>&1 &
applier=$!
wait_for "grep -q . '$work/apply.log' || ctl virtual packets | grep -q ." 5 || true
ctl set --config 0 light.mode=breathing >/dev/null 2>"$work/set-during.log" || fail "set during apply failed"
wait $applier || fail "the apply failed: $(cat "$work/apply.log")"
[ "$(ctl get --config 0 light.mode)" = breathing ] || fail "the apply's save undid a set made while it wrote"

# 4. A writer that cannot get the store in time says so and changes nothing.
flock "$TARN_MOUSE_HOME/Data/.store.lock" sleep 3 &
holder=$!
sleep 0.3
if TARN_MOUSE_STORE_WAIT_MS=200 ctl set --config 0 profile.1.dpi.1=800 >"$work/busy.out" 2>"$work/busy.err"; then
  fail "a set went ahead while another program held the store"
fi
grep -q "is busy" "$work/busy.err" || fail "no word that the store is busy: $(cat "$work/busy.err")"
wait $holder
[ "$(ctl get --config 0 profile.1.dpi.1)" = 1200 ] || fail "a refused set changed the store"
echo "PASS"
