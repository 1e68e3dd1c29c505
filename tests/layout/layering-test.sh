#!/usr/bin/env bash
# The source tree passes the layering check, and the check fails, naming the file
# and line, on a planted upward include, on FFmpeg or wxWidgets headers seen
# outside the folders that wrap them, and on a planted include circle.
# Usage: layering-test.sh SOURCE_DIR
set -euo pipefail
src=$1
check="$src/scripts/check-layers.py"
python3 "$check" "$src"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for folder in platform app frame imaging media convert dialog gui tools encoder; do
  cp -r "$src/$folder" "$tmp/"
done

expect_offence() { # what, expected text
  local out
  if out=$(python3 "$check" "$tmp"); then
    echo "FAIL: the check passed a tree with $1"
    exit 1
  fi
  if ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: $1 not named as \"$2\"; the check said:"
    echo "$out"
    exit 1
  fi
}

cp "$tmp/frame/TDib.cpp" "$tmp/TDib.cpp.kept"
echo '#include "dialog/TMainWindow.h"' >> "$tmp/frame/TDib.cpp"
expect_offence "an upward include" \
  "frame/TDib.cpp:$(wc -l < "$tmp/frame/TDib.cpp"): includes \"dialog/TMainWindow.h\": dialog/ is above frame/"
mv "$tmp/TDib.cpp.kept" "$tmp/frame/TDib.cpp"

echo '#include "gui/MainDialogPanel.h"' >> "$tmp/tools/CliConvert.cpp"
expect_offence "front ends that include each other" "tools/CliConvert.cpp"
cp "$src/tools/CliConvert.cpp" "$tmp/tools/CliConvert.cpp"

planted_offence() { # file, line to plant, what, expected text ("@" stands for file:line)
  local file=$1 line=$2 what=$3 expected=$4
  cp "$tmp/$file" "$tmp/kept"
  echo "$line" >> "$tmp/$file"
  expect_offence "$what" "${expected/@/$file:$(wc -l < "$tmp/$file")}"
  mv "$tmp/kept" "$tmp/$file"
}
# The wrapped libraries, included directly and through a header of ours.
planted_offence media/MediaOpen.cpp '#include <libavutil/frame.h>' "an FFmpeg include above platform/" \
  "@: includes <libavutil/frame.h>: FFmpeg headers belong to encoder/ and platform/"
planted_offence tools/CliProbe.cpp '#include "libswscale/swscale.h"' "a quoted FFmpeg include in a front end" \
  "@: includes <libswscale/swscale.h>: FFmpeg headers belong to"
planted_offence tools/CliInterrupt.cpp '#include "platform/SourceFile.h"' "FFmpeg brought above platform/ by a header" \
  "@: includes \"platform/SourceFile.h\", which brings <libav"
planted_offence dialog/TMainWindow.cpp '#include <wx/string.h>' "a wxWidgets include below the window" \
  "@: includes <wx/string.h>: wxWidgets headers belong to encoder/ProgressWindow.cpp and gui/"
planted_offence encoder/EncoderModule.cpp '#include <wx/app.h>' "a wxWidgets include in the encoder outside its window" \
  "@: includes <wx/app.h>: wxWidgets headers belong to"

echo '#include "media/InputLifecycle.h"' >> "$tmp/media/MediaFileTable.h"
expect_offence "an include circle" "include circle: "
echo "layering check: the tree passes; upward includes, peer includes, wrapped libraries seen outside their layer and circles are caught"
