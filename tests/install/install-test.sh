#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the installed tree away
# from the build, and checks what a user gets: a valid desktop entry, the icon
# in every hicolor size, help pages whose links all resolve, and a
# quenbar-cli that converts with the encoder module from its own lib/quenbar.
# Usage: install-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/staged/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
# Somewhere else entirely: nothing may lead back into the build folder.
mv "$work/staged/usr" "$work/moved"
prefix="$work/moved"

for file in bin/quenbar-cli lib/quenbar/rendrel.so lib/quenbar/rendrel-window.so share/applications/quenbar.desktop \
    share/icons/hicolor/scalable/apps/quenbar.svg share/quenbar/help/introduction.html; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
if [ -f "$build/quenbar" ]; then
  [ -x "$prefix/bin/quenbar" ] || fail "bin/quenbar is not installed"
fi

# The desktop entry: desktop-file-validate prints nothing for a valid one.
validation=$(desktop-file-validate "$prefix/share/applications/quenbar.desktop" 2>&1) ||
  fail "desktop-file-validate: $validation"
[ -z "$validation" ] || fail "desktop-file-validate: $validation"
grep -qx 'Icon=quenbar' "$prefix/share/applications/quenbar.desktop" || fail "the entry names another icon"
grep -qx 'Exec=quenbar' "$prefix/share/applications/quenbar.desktop" || fail "the entry starts another program"

# The icon in every size of the theme, each exactly as large as its folder says.
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/quenbar.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  actual=$(identify -format '%wx%h' "$icon")
  [ "$actual" = "${size}x${size}" ] || fail "${size}x${size} icon is $actual"
done

# Help pages: every local link and picture of every page resolves.
help="$prefix/share/quenbar/help"
pages=$(ls "$help"/*.html | wc -l)
[ "$pages" -ge 8 ] || fail "only $pages help pages installed"
for page in "$help"/*.html; do
  for target in $(grep -o -E '(href|src)="[^"#:]+' "$page" | sed -E 's/^(href|src)="//'); do
    [ -f "$help/$target" ] || fail "$(basename "$page") links to missing $target"
  done
done

# The installed command-line tool links no window library.
if ldd "$prefix/bin/quenbar-cli" | grep -E -q 'libwx_|libgtk'; then
  fail "quenbar-cli links a window library: $(ldd "$prefix/bin/quenbar-cli" | grep -E 'libwx_|libgtk')"
fi

# A real conversion with the installed tool and module (no override of the module).
unset QUENBAR_ENCODER
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=1 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 \
  -c:v mpeg4 -c:a aac -shortest "$work/clip.mp4"
(cd "$work" && "$prefix/bin/quenbar-cli" convert --type vcd --pal --output "$work/out.mpg" "$work/clip.mp4") \
  >"$work/cli.log" 2>&1 || { cat "$work/cli.log"; fail "installed quenbar-cli convert failed"; }
[ -s "$work/out.mpg" ] || fail "no output written"
errors=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$work/out.mpg" 2>&1 >/dev/null)
[ -z "$errors" ] || fail "ffprobe: $errors"
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$work/out.mpg" | sort)
expected=$(printf 'mp2\nmpeg1video,352,288\n' | sort)
[ "$streams" = "$expected" ] || fail "output streams: $streams"

# Without its lib/quenbar the installed tool cannot convert: the module above
# came from there and not from the build folder.
mv "$prefix/lib/quenbar" "$prefix/lib/elsewhere"
if "$prefix/bin/quenbar-cli" convert --output "$work/none.mpg" "$work/clip.mp4" >"$work/none.log" 2>&1; then
  fail "quenbar-cli converted without its module"
fi
grep -q 'Load rendrel.so error' "$work/none.log" || { cat "$work/none.log"; fail "no module error"; }

echo "installed tree complete; installed quenbar-cli converts with lib/quenbar/rendrel.so"
