#!/usr/bin/env bash
# Builds the Debian package (CPack) into build/package/, or $TARN_BUILD_DIR/package/.
#   scripts/package.sh           build the .deb
#   scripts/package.sh --check   and check it as CI does: lintian (no errors), desktop-file-validate,
#                                appstreamcli, and the programs run from the unpacked package
# Install it with: sudo apt install ./build/package/tarn-mouse_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARN_BUILD_DIR:-$root/build}
check=
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--check]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DCMAKE_INSTALL_PREFIX=/usr
rm -rf "$build/package"
if ! (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
deb=$(ls "$build"/package/tarn-mouse_*.deb)
echo "Package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
[ -n "$check" ] || exit 0

work=$(mktemp -d /tmp/tarn-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
step() { echo "--- $*"; }
bad() { echo "FAILED: $*" >&2; failed=1; }

step "lintian"
lintian --fail-on error "$deb" || bad "lintian reports errors"

dpkg -x "$deb" "$work/root"
tree=$work/root
step "contents"
for f in usr/bin/tarn-mouse usr/bin/tarnctl usr/bin/tarn-virtual-mouse \
  usr/share/tarn-mouse/Data.ini usr/share/tarn-mouse/Data/Default.pbin usr/share/tarn-mouse/res/Language/lan.xml \
  usr/share/applications/org.tarnmouse.Configurator.desktop \
  usr/share/icons/hicolor/scalable/apps/tarn-mouse.svg \
  usr/share/metainfo/org.tarnmouse.Configurator.metainfo.xml \
  usr/lib/udev/rules.d/70-tarn-mouse.rules \
  usr/share/man/man1/tarn-mouse.1.gz usr/share/man/man1/tarnctl.1.gz usr/share/man/man1/tarn-virtual-mouse.1.gz \
  usr/share/doc/tarn-mouse/copyright; do
  [ -e "$tree/$f" ] || bad "missing /$f"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || bad "Depends was not computed from the binaries"

step "desktop-file-validate"
desktop-file-validate "$tree"/usr/share/applications/*.desktop || bad "desktop-file-validate"

step "appstreamcli validate"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml || bad "appstreamcli validate"
appstreamcli validate-tree --no-net "$tree" || bad "appstreamcli validate-tree"

step "the unpacked programs"
# The unpacked tree is an installed copy: resources from its share folder, the store in the
# user's data folder.
run() { env -u TARN_MOUSE_HOME HOME="$work/home" XDG_DATA_HOME="$work/xdg" "$@"; }
run "$tree/usr/bin/tarnctl" --version || bad "tarnctl --version"
run "$tree/usr/bin/tarnctl" list || bad "tarnctl list"
[ -f "$work/xdg/tarn-mouse/Data/profile.bin" ] || bad "the store is not in \$XDG_DATA_HOME/tarn-mouse/Data"
[ ! -e "$tree/usr/bin/Data" ] || bad "the store was made beside the installed programs"
run "$tree/usr/bin/tarn-virtual-mouse" --version || bad "tarn-virtual-mouse --version"

[ "$failed" = 0 ] || exit 1
echo "Package checks passed."
