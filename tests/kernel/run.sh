#!/usr/bin/env bash
# Kernel tests: boots Debian 12's kernel under QEMU with the host's root shared read-only (9p)
# and runs in_vm.sh there against tarn-uhid-mouse, a mouse on the kernel's own HID stack
# (/dev/uhid, hidraw, hidapi). CTest runs it as kernel.uhid; it ends with 77 (skipped) when it
# cannot run here at all: no QEMU, no kernel package to be had, or the tree under /tmp.
#
# Usage: tests/kernel/run.sh [BUILD_DIR]      (default: build)
# Needs qemu-system-x86 and, once, network for `apt-get download` of the kernel package. The
# kernel, the initramfs and the results live in $TARN_VM_CACHE (default ~/.cache/tarn-vm).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cache=${TARN_VM_CACHE:-$HOME/.cache/tarn-vm}
skip() {
  echo "kernel tests: skipped: $*"
  exit 77
}
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
for d in "$root" "$build" "$cache"; do
  case "$d" in /tmp/*) skip "$d is under /tmp, which the VM mounts anew" ;; esac
done
mkdir -p "$cache"
started=$(date +%s%N)

if [ ! -f "$cache/kernel/boot/vmlinuz" ]; then
  # Debian 12's current kernel, the one linux-image-amd64 stands for.
  kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -1)
  [ -n "$kernel_pkg" ] || skip "apt knows no linux-image-amd64 (run apt-get update)"
  (cd "$cache" && apt-get download "$kernel_pkg" >/dev/null) || skip "$kernel_pkg could not be downloaded"
  rm -rf "$cache/kernel"
  dpkg-deb -x "$(ls "$cache"/"$kernel_pkg"_*.deb | head -1)" "$cache/kernel"
  ln -sf "$(basename "$cache"/kernel/boot/vmlinuz-*)" "$cache/kernel/boot/vmlinuz"
fi
# udevd for the arrival, removal and rule checks: the udev package unpacked, not installed.
if [ ! -x "$cache/udev/bin/udevadm" ]; then
  (cd "$cache" && apt-get download udev >/dev/null) || skip "udev could not be downloaded"
  rm -rf "$cache/udev"
  dpkg-deb -x "$cache"/udev_*.deb "$cache/udev"
fi
if [ ! -f "$cache/initrd.gz" ] || [ "$root/tests/kernel/init.c" -nt "$cache/initrd.gz" ]; then
  rm -rf "$cache/initrd"
  mkdir -p "$cache/initrd/modules" "$cache/initrd/proc" "$cache/initrd/dev"
  gcc -static -O2 -o "$cache/initrd/init" "$root/tests/kernel/init.c"
  mods=$(echo "$cache"/kernel/lib/modules/*/kernel)
  for m in drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev \
    drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci fs/netfs/netfs fs/fscache/fscache \
    net/9p/9pnet net/9p/9pnet_virtio fs/9p/9p drivers/hid/hid drivers/hid/uhid drivers/hid/hid-generic; do
    cp "$mods/$m.ko" "$cache/initrd/modules/"
  done
  python3 "$root/tests/kernel/mkcpio.py" "$cache/initrd" "$cache/initrd.gz"
fi

# KVM where it can run this kernel (QEMU falls back to software emulation otherwise; the VM says
# which it got).
accel="-accel tcg"
[ -w /dev/kvm ] && accel="-accel kvm -accel tcg"
echo "kernel tests: $(basename "$(readlink -f "$cache/kernel/boot/vmlinuz")") under QEMU"
out="$cache/out"
rm -rf "$out" && mkdir -p "$out"
# The script is read from the shared root (not under /tmp, which the VM mounts anew).
script="$root/tests/kernel/in_vm.sh"
timeout 900 qemu-system-x86_64 $accel -m 1024 -smp 1 -nographic -no-reboot -nic none \
  -kernel "$cache/kernel/boot/vmlinuz" -initrd "$cache/initrd.gz" \
  -append "console=ttyS0 quiet panic=-1 tarn.script=$script tarn.build=$build tarn.cache=$cache" \
  -fsdev local,id=r,path=/,security_model=none,readonly=on,multidevs=remap \
  -device virtio-9p-pci,fsdev=r,mount_tag=hostroot \
  -fsdev local,id=o,path="$out",security_model=none -device virtio-9p-pci,fsdev=o,mount_tag=out |
  tr -d '\r' | grep -v -e '^$' -e 'SeaBIOS' -e 'iPXE' -e 'Booting from' -e 'Press Ctrl-B' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' || true
status=$(cat "$out/status" 2>/dev/null || echo "no result")
elapsed=$((($(date +%s%N) - started) / 100000000))
echo "kernel tests: $status; whole step $((elapsed / 10)).$((elapsed % 10)) s (results in $out)"
[ "$status" = "passed" ]
