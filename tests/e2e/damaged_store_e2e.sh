#!/usr/bin/env bash
# Damaged store files against tarnctl show, list and apply: every run ends within seconds with a
# clear message or a documented recovery, a damaged file is kept as found, a link stays a link,
# and no file changes that the table does not expect to change (compared by content hash).
#
# The tests run as root here: root reads a file of mode 000, so the "no permission" row runs
# tarnctl without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH (setpriv --bounding-set), which keeps
# it out exactly as any other user; without setpriv that row is skipped.
set -uo pipefail
app=$1
. "$(dirname "$0")/lib.sh"
e2e_init
need_tools python3 sha256sum timeout
start_virtual_mouse

home=$work/h
failures=0
bad() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A store of two configurations and one gun folder, made once; each run starts from a copy of
# it, with a dotfiles folder beside it for the link rows.
template=$work/template
mkdir -p "$template"
"$app/tarnctl" --home "$template" show >/dev/null 2>&1 || fail "could not make a store"
python3 - "$template/Data" <<'EOF'
import sys, os
data = sys.argv[1]
profile = open(os.path.join(data, "profile.bin"), "rb").read()
second = bytearray(profile)
name = "Second".encode("utf-16-le")
second[4:4 + 100] = name + bytes(100 - len(name))
open(os.path.join(data, "profile.bin"), "wb").write(profile + bytes(second))
gun = bytearray(576)
folder = "Rifles".encode("utf-16-le")
gun[0:len(folder)] = folder
gun[208] = 1  # a folder record
open(os.path.join(data, "gun.bin"), "wb").write(bytes(gun))
EOF
fresh_home() {
  rm -rf "$home" "$work/dotfiles"
  cp -a "$template" "$home"
  mkdir -p "$work/dotfiles"
}

# One line per entry under the work folder's store and dotfiles: path, kind and content hash.
# Files above 64 MiB (the sparse ones) are known by size, inode and time instead of by content.
snapshot() {
  (cd "$work" && find h dotfiles -mindepth 1 | sort | while read -r p; do
    if [ -L "$p" ]; then
      echo "$p link $(readlink "$p")"
    elif [ -f "$p" ]; then
      size=$(stat -c %s "$p")
      if [ "$size" -le $((64 << 20)) ]; then
        echo "$p file $(sha256sum <"$p" 2>/dev/null | cut -c1-16 || stat -c '%s-%i-%Y' "$p")"
      else
        echo "$p big $(stat -c '%s-%i-%Y' "$p")"
      fi
    else
      echo "$p $(stat -c %F "$p" | tr ' ' _)"
    fi
  done)
}

# How each row damages the store.
damage() {
  local data=$home/Data
  case $1 in
    fifo-profile) rm "$data/profile.bin" && mkfifo "$data/profile.bin" ;;
    fifo-gun) rm "$data/gun.bin" && mkfifo "$data/gun.bin" ;;
    device-profile)
      rm "$data/profile.bin"
      mknod "$data/profile.bin" c 1 5 2>/dev/null || ln -s /dev/zero "$data/profile.bin"
      ;;
    directory-profile) rm "$data/profile.bin" && mkdir "$data/profile.bin" ;;
    noperm-profile) chmod 000 "$data/profile.bin" ;;
    dangling-gun) rm "$data/gun.bin" && ln -s ../../dotfiles/gun.bin "$data/gun.bin" ;;
    dangling-profile) rm "$data/profile.bin" && ln -s ../../dotfiles/profile.bin "$data/profile.bin" ;;
    link-profile) mv "$data/profile.bin" "$work/dotfiles/profile.bin" && ln -s ../../dotfiles/profile.bin "$data/profile.bin" ;;
    truncated-profile) truncate -s $((347664 + 5000)) "$data/profile.bin" ;;
    extended-profile) head -c 1000 /dev/urandom >>"$data/profile.bin" ;;
    extended-gun) head -c 100 /dev/zero >>"$data/gun.bin" ;;
    sparse-profile) truncate -s 1G "$data/profile.bin" ;;
    sparse-gun) truncate -s 1G "$data/gun.bin" ;;
    range-profile)
      python3 - "$data/profile.bin" <<'EOF'
import sys, struct
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
struct.pack_into("<i", b, 144 + 136, 1000)           # profile 1: dpi_level
struct.pack_into("<i", b, 144 + 140 + 4, 50000000)   # profile 1: DPI step of level 2
open(p, "wb").write(bytes(b))
EOF
      ;;
  esac
}

# row | command | exit | message on stderr | paths whose entry may change (regex, "" for none)
# An apply saves only what its write changed (block numbers, none here): a damaged file it read is
# left as found, neither repaired nor copied.
table=(
  "fifo-profile|show list apply|1|profile.bin: is a FIFO (named pipe), not a regular file|"
  "fifo-gun|show list apply|1|gun.bin: is a FIFO (named pipe), not a regular file|"
  "device-profile|show list apply|1|profile.bin: is a character device, not a regular file|"
  "directory-profile|show list apply|1|profile.bin: is a directory|"
  "noperm-profile|show list apply|1|profile.bin: cannot be read: Permission denied|"
  "dangling-gun|show list apply|0||"
  "dangling-profile|show list apply|0||^dotfiles/profile.bin$"
  "link-profile|show list|0||"
  "link-profile|apply|0||"
  "truncated-profile|show list|0|profile.bin: 352,664 bytes is not a whole number of configurations|"
  "truncated-profile|apply|0|the file as found is kept as|"
  "extended-profile|show list|0|the last one has only 1,000 bytes|"
  "extended-profile|apply|0|the last one has only 1,000 bytes|"
  "extended-gun|show list apply|0|gun.bin: 676 bytes is not a whole number of gun records|"
  "sparse-profile|show list apply|1|profile.bin: 1,073,741,824 bytes, more than the 256 configurations|"
  "sparse-gun|show list apply|1|gun.bin: 1,073,741,824 bytes, more than the 10,000 gun records|"
  "range-profile|show list|0|dpi_level 1000 is outside 0..7; 7 is used|"
  "range-profile|apply|0|DPI step of level 2 50000000 is outside 1..320|"
)

run_ctl() {
  local cmd=$1 row=$2
  local args=(--home "$home")
  [ "$cmd" = apply ] && args+=(--transport virtual apply --no-wait) || args+=("$cmd")
  local prefix=()
  if [ "$row" = noperm-profile ] && [ "$(id -u)" = 0 ]; then
    prefix=(setpriv --bounding-set=-dac_override,-dac_read_search --)
  fi
  timeout -k 2 10 "${prefix[@]}" "$app/tarnctl" "${args[@]}" >"$work/out" 2>"$work/err"
}

for entry in "${table[@]}"; do
  IFS='|' read -r row commands want_exit want_message may_change <<<"$entry"
  for cmd in $commands; do
    if [ "$row" = noperm-profile ] && [ "$(id -u)" = 0 ] && ! setpriv --bounding-set=-dac_override true 2>/dev/null; then
      echo "SKIP: $row $cmd (root, and setpriv cannot drop the capability to read anything)"
      continue
    fi
    fresh_home
    damage "$row"
    snapshot >"$work/before"
    start=$(date +%s%N)
    run_ctl "$cmd" "$row"
    code=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    [ "$row" = noperm-profile ] && chmod 644 "$home/Data/profile.bin"
    snapshot >"$work/after"
    what="$row $cmd"
    [ "$code" = 124 ] || [ "$code" = 137 ] && { bad "$what hangs"; continue; }
    [ "$ms" -le 5000 ] || bad "$what took $ms ms"
    [ "$code" = "$want_exit" ] || bad "$what: exit $code, expected $want_exit; stderr: $(cat "$work/err")"
    if [ -n "$want_message" ] && ! grep -qF -- "$want_message" "$work/err"; then
      bad "$what: stderr lacks \"$want_message\": $(cat "$work/err")"
    fi
    # Entries that changed, appeared or went away.
    changed=$(diff <(sort "$work/before") <(sort "$work/after") | sed -n 's/^[<>] \([^ ]*\) .*/\1/p' | sort -u)
    for p in $changed; do
      if [ -z "$may_change" ] || ! [[ $p =~ $may_change ]]; then bad "$what changed $p"; fi
    done
    # Links stay links.
    case $row in dangling-* | link-*)
      f=$home/Data/${row#*-}.bin
      [ -L "$f" ] || bad "$what: $f is no longer a link" ;;
    esac
    # A damaged file that was saved over is kept as it was found.
    if [ -n "$may_change" ] && [[ $may_change == *damaged* ]]; then
      copy=$(ls "$home"/Data/profile.bin.damaged-* 2>/dev/null | head -1)
      if [ -z "$copy" ]; then
        bad "$what kept no copy of the damaged file"
      else
        want=$(grep '^h/Data/profile.bin file' "$work/before" | cut -d' ' -f3)
        got=$(sha256sum <"$copy" | cut -c1-16)
        [ "$want" = "$got" ] || bad "$what: the kept copy differs from the file as found"
        [ $(($(stat -c %s "$home/Data/profile.bin") % 347664)) = 0 ] || bad "$what: profile.bin is still not whole"
      fi
    fi
    echo "ok: $what (exit $code, $ms ms)"
  done
done

# The clamped values reached the mouse as values it takes.
fresh_home
damage range-profile
"$app/tarnctl" --home "$home" --transport virtual apply --no-wait >/dev/null 2>&1 || bad "apply of clamped values"
dump=$("$app/tarnctl" virtual dump --json) || bad "virtual dump"
python3 - "$dump" <<'EOF' || bad "the mouse refused clamped values"
import json, sys
state = json.loads(sys.argv[1])
counters = state["counters"]
assert counters["malformed"] == 0, counters
EOF

# Outputs that cannot take what is written. Every read command says so and exits 1 when standard
# output is a full device; a trace into a FIFO without a reader, a device or a full file system
# (a file size limit here) fails at once, and the write is not reported done.
fresh_home
for cmd in show list get "macro list" "gun list" "--transport virtual device" "virtual dump"; do
  timeout -k 2 10 "$app/tarnctl" --home "$home" $cmd >/dev/full 2>"$work/err"
  code=$?
  [ "$code" = 124 ] && { bad "$cmd >/dev/full hangs"; continue; }
  [ "$code" = 1 ] && grep -q "standard output could not be written" "$work/err" ||
    bad "$cmd >/dev/full: exit $code: $(cat "$work/err")"
done
mkfifo "$work/trace.fifo"
"$app/tarnctl" --home "$home" --transport virtual apply --no-wait >/dev/null 2>&1 || bad "apply before the trace rows"
while IFS='|' read -r trace limit message; do
  (
    ulimit -f "$limit"
    trap '' XFSZ
    exec timeout -k 2 10 "$app/tarnctl" --home "$home" --transport virtual apply --no-wait --trace "$trace"
  ) >/dev/null 2>"$work/err"
  code=$?
  [ "$code" = 124 ] || [ "$code" = 137 ] && { bad "apply --trace $trace hangs"; continue; }
  [ "$code" = 1 ] && grep -qF -- "$message" "$work/err" || bad "apply --trace $trace: exit $code: $(cat "$work/err")"
done <<EOF
$work/trace.fifo|unlimited|trace.fifo: cannot open the trace file: it is a FIFO (named pipe)
/dev/full|unlimited|/dev/full: cannot open the trace file: it is a character device
$work/trace.log|4|trace.log: the trace could not be written: File too large; it is incomplete
EOF
echo "ok: /dev/full and a FIFO as outputs"

# New store files and exports follow the umask.
(
  umask 077
  "$app/tarnctl" --home "$work/private" show >/dev/null 2>&1
  "$app/tarnctl" --home "$work/private" set light.mode=breathing >/dev/null 2>&1
  "$app/tarnctl" --home "$work/private" export --json "$work/private/export.json" 2>/dev/null
) || bad "tarnctl under umask 077"
for f in "$work"/private/Data/*.bin "$work/private/export.json"; do
  [ "$(stat -c %a "$f")" = 600 ] || bad "under umask 077, $f has mode $(stat -c %a "$f")"
done
echo "ok: umask 077"

# The virtual mouse removes only its own socket: a file put at its path while it runs, or the
# socket of a second server started there since, stays when it stops; its own goes.
vm_sock=$work/own.sock
start_own_mouse() {
  "$app/tarn-virtual-mouse" --no-memory --socket "$vm_sock" >>"$work/own-mouse.log" 2>&1 &
  pids+=($!)
  wait_for "test -S '$vm_sock'" || bad "a virtual mouse on $vm_sock did not start"
}
start_own_mouse
first=${pids[-1]}
rm -f "$vm_sock" && echo "a user's file" >"$vm_sock"
kill -TERM "$first" && wait "$first"
[ "$(cat "$vm_sock" 2>/dev/null)" = "a user's file" ] || bad "the virtual mouse removed a file put at its socket path"
rm -f "$vm_sock"
start_own_mouse
first=${pids[-1]}
rm -f "$vm_sock"
start_own_mouse
second=${pids[-1]}
kill -TERM "$first" && wait "$first"
"$app/tarnctl" virtual --socket "$vm_sock" dump >/dev/null 2>&1 ||
  bad "stopping a virtual mouse took away the socket of the one started after it"
kill -TERM "$second" && wait "$second"
[ -e "$vm_sock" ] && bad "the virtual mouse left its own socket behind"
echo "ok: the virtual mouse's socket path replaced while it runs"

# A request that names a key twice is refused, not read as either of its values.
reply=$(python3 - "$TARN_VIRTUAL_MOUSE" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b'{"op":"ping","op":"factory_reset"}\n')
print(s.makefile().readline().strip())
EOF
)
case $reply in
  *'"ok":false'*) [[ $reply == *'given twice'* ]] || bad "a request with \"op\" twice: $reply" ;;
  *) bad "a request with \"op\" twice was taken: $reply" ;;
esac
echo "ok: a request with a key twice"

# No command writes its output over a file of the store it works on, whatever path names it.
fresh_home
ln -s "$home/Data/profile.bin" "$work/alias.bin"
snapshot >"$work/before"
for target in "$home/Data/profile.bin" "$home/Data/../Data/Data.bin" "$work/alias.bin" "$home/Data/gun.bin"; do
  if "$app/tarnctl" --home "$home" export --json --config 0 "$target" >/dev/null 2>"$work/err"; then
    bad "export wrote over $target"
  fi
  grep -q "a file of the store" "$work/err" || bad "export over $target: $(cat "$work/err")"
  if "$app/tarnctl" --home "$home" --transport virtual apply --no-wait --trace "$target" >/dev/null 2>"$work/err"; then
    bad "apply traced into $target"
  fi
  grep -q "a file of the store" "$work/err" || bad "trace into $target: $(cat "$work/err")"
done
if "$app/tarnctl" --home "$home" gun export --folder Rifles "$home/Data/gun.bin" >/dev/null 2>"$work/err"; then
  bad "gun export wrote over gun.bin"
fi
grep -q "a file of the store" "$work/err" || bad "gun export over gun.bin: $(cat "$work/err")"
snapshot >"$work/after"
diff -q "$work/before" "$work/after" >/dev/null || bad "an output refused over the store changed it"
echo "ok: export and trace onto the store's own files"

# Data.ini as a Windows editor saves it is read; one that cannot be read stops apply with a message
# naming it, nothing reaches the mouse (its packet log stays empty), and set changes nothing.
python3 - "$app/Data.ini" "$work" <<'EOF'
import sys, os
text = open(sys.argv[1], "rb").read().replace(b"\r", b"")
out = sys.argv[2]
def put(name, data): open(os.path.join(out, name + ".ini"), "wb").write(data)
put("utf16", b"\xff\xfe" + text.replace(b"\n", b"\r\n").decode("latin-1").encode("utf-16-le"))
put("utf16be", b"\xfe\xff" + text.decode("latin-1").encode("utf-16-be"))
put("utf8bom", b"\xef\xbb\xbf" + text)
put("cr", text.replace(b"\n", b"\r"))
put("empty", b"")
put("junk", bytes(range(256)) * 4)
put("oversize", b"[Default]\n" + b";" * (2 << 20))
put("nosections", b"[Settings]\nSensor=3389\n")
put("sensor", b"[Default]\nSensor=99999\n")
EOF
for ini in utf16 utf16be utf8bom cr empty junk oversize nosections sensor; do
  fresh_home
  cp "$work/$ini.ini" "$home/Data.ini"
  "$app/tarnctl" virtual reset-counters >/dev/null
  timeout -k 2 10 "$app/tarnctl" --home "$home" --transport virtual apply --no-wait >"$work/out" 2>"$work/err"
  code=$?
  case $ini in
    utf16 | utf16be | utf8bom | cr)
      [ "$code" = 0 ] || { bad "Data.ini $ini: apply exit $code: $(cat "$work/err")"; continue; }
      "$app/tarnctl" virtual dump --json | python3 -c '
import json, sys
b = json.load(sys.stdin)["profiles"][0]["buttons"][0]
assert b["function"] != "disabled", b' || bad "Data.ini $ini: the mouse did not get the buttons it describes"
      ;;
    *)
      [ "$code" = 1 ] || bad "Data.ini $ini: apply exit $code"
      grep -q "Data.ini" "$work/err" || bad "Data.ini $ini: the message does not name it: $(cat "$work/err")"
      [ -z "$("$app/tarnctl" virtual packets)" ] || bad "Data.ini $ini: packets reached the mouse"
      if "$app/tarnctl" --home "$home" set profile.1.dpi.1=800 >/dev/null 2>&1; then bad "Data.ini $ini: set went ahead"; fi
      ;;
  esac
  echo "ok: Data.ini $ini (exit $code)"
done

[ "$failures" = 0 ] || fail "$failures check(s) failed"
echo "PASS"
