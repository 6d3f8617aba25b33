#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent; silent when all are present.
#   scripts/deps.sh --list   prints the packages, one a line, and installs nothing
# scripts/check-deps.sh checks that this list serves everything the CMake files look for.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # core libraries
  libicu-dev libpugixml-dev libcli11-dev nlohmann-json3-dev
  # device link
  libhidapi-dev libudev-dev
  # desktop
  qt6-base-dev qt6-tools-dev qt6-svg-dev libqt6uitools6 libqt6opengl6-dev libx11-dev libxi-dev libglib2.0-dev gsettings-desktop-schemas
  # the input hook on Wayland: evdev devices, XKB keymaps, the compositor's keymap
  libevdev-dev libxkbcommon-dev libwayland-dev xkb-data
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool trayer x11-utils x11-xkb-utils imagemagick python3 python3-jsonschema
  dbus at-spi2-core python3-pyatspi
  weston qt6-wayland
  # the kernel tests: Debian's kernel under QEMU (tests/kernel)
  qemu-system-x86
  # the Debian package and its checks
  dpkg-dev file lintian desktop-file-utils appstream
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO=sudo; else
    echo "deps.sh: missing packages (${missing[*]}) and not root; install them as root." >&2
    exit 1
  fi
else
  SUDO=
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
