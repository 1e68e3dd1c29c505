#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks its runtime
# dependencies (found by dpkg-shlibdeps), its addresses and its file list.
# Usage: deb-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/quenbar_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for library in libavcodec libavformat libavutil libswscale libswresample libjpeg62-turbo libc6 libstdc++6; do
  grep -q "\b$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
if [ -f "$build/quenbar" ]; then
  grep -q 'libwxgtk3\.2' <<<"$depends" || fail "Depends lacks the wxWidgets GTK library: $depends"
fi

# Only addresses the project has: none unless the build was given them.
control=$(dpkg-deb -f "$deb")
if grep -q "example\.org" <<<"$control"; then
  fail "the package names an invented address: $control"
fi
homepage=$(sed -n 's/^QUENBAR_PACKAGE_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
if [ -z "$homepage" ] && [ -n "$(dpkg-deb -f "$deb" Homepage)" ]; then
  fail "the package has a Homepage although the build has no web address"
fi

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quenbar-cli ./usr/lib/quenbar/rendrel.so ./usr/lib/quenbar/rendrel-window.so ./usr/share/applications/quenbar.desktop \
    ./usr/share/icons/hicolor/16x16/apps/quenbar.png ./usr/share/icons/hicolor/256x256/apps/quenbar.png \
    ./usr/share/icons/hicolor/scalable/apps/quenbar.svg ./usr/share/quenbar/help/introduction.html; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
if grep -q "$build" <<<"$(dpkg-deb --fsys-tarfile "$deb" | strings)"; then
  fail "the package refers to the build folder"
fi
echo "package $(basename "$deb"): Depends: $depends"
