#!/usr/bin/env bash
# Data.ini as a Windows editor saves it is read; a Data.ini that cannot be read stops apply with a
# message naming the file, and nothing reaches the mouse (its packet log stays empty).
# Usage: data_ini_e2e.sh APP_DIR
set -euo pipefail
app=$1
. "$(dirname "$0")/lib.sh"
e2e_init
need_tools python3
start_virtual_mouse
shipped=$app/Data.ini
ini=$TARN_MOUSE_HOME/Data.ini

python3 - "$shipped" "$work" <<'PY'
import sys, os
text = open(sys.argv[1], "rb").read().replace(b"\r", b"")
out = sys.argv[2]
def put(name, data): open(os.path.join(out, name + ".ini"), "wb").write(data)
put("utf16", b"\xff\xfe" + text.replace(b"\n", b"\r\n").decode("latin-1").encode("utf-16-le"))
put("utf8bom", b"\xef\xbb\xbf" + text)
put("cr", text.replace(b"\n", b"\r"))
put("empty", b"")
put("junk", bytes(range(256)) * 4)
put("oversize", b"[Default]\n" + b";" * (2 << 20))
put("nosections", b"[Settings]\nSensor=3389\n")
put("sensor", b"[Default]\nSensor=99999\n")
PY

for good in utf16 utf8bom cr; do
  cp "$work/$good.ini" "$ini"
  ctl virtual reset-counters >/dev/null
  ctl --transport virtual apply --no-wait >"$work/apply-$good.log" 2>&1 || fail "$good: apply failed"
  ctl virtual dump --json >"$work/dump.json"
  python3 - "$work/dump.json" <<'PY' || fail "$good: the mouse did not get the buttons of Data.ini"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["profiles"][0]["buttons"][0]["function"] != "disabled", d["profiles"][0]["buttons"][0]
PY
done

for bad in empty junk oversize nosections sensor; do
  cp "$work/$bad.ini" "$ini"
  ctl virtual reset-counters >/dev/null
  if ctl --transport virtual apply --no-wait >"$work/apply-$bad.log" 2>&1; then
    fail "$bad: apply went ahead from a Data.ini it could not read"
  fi
  grep -q "Data.ini" "$work/apply-$bad.log" || fail "$bad: the message does not name Data.ini: $(cat "$work/apply-$bad.log")"
  [ -z "$(ctl virtual packets)" ] || fail "$bad: packets reached the mouse: $(ctl virtual packets | head -3)"
  if ctl set profile.1.dpi.1=800 >"$work/set-$bad.log" 2>&1; then fail "$bad: set changed the store"; fi
done
echo "PASS"
