#!/usr/bin/env bash
# tarnctl set --apply against the virtual mouse: the changed settings reach the mouse's memory.
# Usage: set_apply_e2e.sh APP_DIR
set -euo pipefail
app=$1
. "$(dirname "$0")/lib.sh"
e2e_init
start_virtual_mouse

ctl --transport virtual set profile.2.dpi.3=1600 profile.1.rate=1000 profile.1.button.5=key:ctrl+c \
  profile.1.light.color=#ff8800 --apply >"$work/set.log" 2>&1 || fail "set --apply failed: $(cat "$work/set.log")"
ctl virtual dump --json >"$work/dump.json" || fail "no dump from the virtual mouse"
python3 - "$work/dump.json" <<'PY' || fail "the virtual mouse does not hold the settings: $(cat "$work/dump.json")"
import json, sys
d = json.load(open(sys.argv[1]))
p1, p2 = d["profiles"][0], d["profiles"][1]
assert p1["report_rate_hz"] == 1000, p1["report_rate_hz"]
assert p2["settings"]["dpi_levels"][2]["dpi"] == 1600, p2["settings"]["dpi_levels"][2]
b5 = p1["buttons"][4]
assert b5["key"] == "key_C" and b5["modifiers"] == ["ctrl"], b5
PY
# A refused setting writes nothing.
before=$(ctl virtual packets | wc -l)
if ctl --transport virtual set profile.1.button.1=right_click --apply >"$work/refused.log" 2>&1; then
  fail "the last left click was given away"
fi
[ "$(ctl virtual packets | wc -l)" = "$before" ] || fail "a refused set reached the mouse"
echo "PASS"
