#!/usr/bin/env bash
# The layer check passes on the source tree and fails, naming the file, the
# line and the arrow, on a copy with wrong includes planted in it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/scripts/check-layers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$check" "$root/src" >/dev/null

fails_with() {
  local expected="$1"
  if "$check" "$work/src" >"$work/out" 2>&1; then
    echo "FAIL: the check passed with a planted include; expected: $expected"
    exit 1
  fi
  if ! grep -qF -- "$expected" "$work/out"; then
    echo "FAIL: expected '$expected' in:"
    cat "$work/out"
    exit 1
  fi
}

plant() {  # FILE TEXT: appends one include to a fresh copy of the tree
  rm -rf "$work/src"
  cp -r "$root/src" "$work/src"
  printf '%s\n' "$2" >>"$work/src/$1"
  planted_line=$(wc -l <"$work/src/$1")
}

plant dropfiles/dorinfo.cpp '#include "core/output.h"'
fails_with "dropfiles/dorinfo.cpp:$planted_line: dropfiles -> core (\"core/output.h\") is not an allowed arrow"
plant video/video.h '#include "comm/uart.h"'
fails_with "video/video.h:$planted_line: video -> comm"
plant kit/door_state.h '#include "dropfiles/drop_files.h"'
fails_with "kit/door_state.h:$planted_line: kit -> dropfiles"
plant platform/rtl/crt.h '#include "kit/short_text.h"'
fails_with "platform/rtl/crt.h:$planted_line: platform -> kit"
plant core/output.cpp '#include <unistd.h>'
fails_with "core/output.cpp:$planted_line: core -> <unistd.h>: only platform/ and preview/ may include system headers"
plant door/lookup.cpp '#include "preview/cell_renderer.h"'
fails_with "door/lookup.cpp:$planted_line: door -> preview (\"preview/cell_renderer.h\") is not an allowed arrow"
plant preview/cell_renderer.cpp '#include "platform/rtl/dos.h"'
fails_with "preview/cell_renderer.cpp:$planted_line: preview -> \"platform/rtl/dos.h\": the picture library takes only platform/preview_abi.h"
plant door/lookup.cpp '#include <ncursesw/curses.h>'
fails_with "door/lookup.cpp:$planted_line: door -> <ncursesw/curses.h>"
plant comm/uart.cpp '#include "uart.h"'
fails_with "comm/uart.cpp:$planted_line: comm -> \"uart.h\": include a file by its layer path"
plant core/output.cpp '#include <filesystem>'
fails_with "core/output.cpp:$planted_line: core -> <filesystem>"
plant core/output.cpp '#include <fstream>'
fails_with "core/output.cpp:$planted_line: core -> <fstream>"
# The rooms of platform/: nothing below includes a room above it, and the
# terminal and the host do not include each other.
plant platform/terminal/console_palette.cpp '#include "platform/pc/uart8250.h"'
fails_with "platform/terminal/console_palette.cpp:$planted_line: platform/terminal -> platform/pc (\"platform/pc/uart8250.h\") is not an allowed arrow"
plant platform/host/telnet.cpp '#include "platform/pc/pic8259.h"'
fails_with "platform/host/telnet.cpp:$planted_line: platform/host -> platform/pc (\"platform/pc/pic8259.h\") is not an allowed arrow"
plant platform/terminal/console_palette.cpp '#include "platform/host/telnet.h"'
fails_with "platform/terminal/console_palette.cpp:$planted_line: platform/terminal -> platform/host"
plant platform/host/telnet.cpp '#include "platform/terminal/console_palette.h"'
fails_with "platform/host/telnet.cpp:$planted_line: platform/host -> platform/terminal"
plant platform/pc/pic8259.cpp '#include "platform/rtl/crt.h"'
fails_with "platform/pc/pic8259.cpp:$planted_line: platform/pc -> platform/rtl"
plant platform/cp437.cpp '#include "platform/host/telnet.h"'
fails_with "platform/cp437.cpp:$planted_line: platform/ground -> platform/host"
plant platform/rtl/crt.h ''
mkdir -p "$work/src/platform/disk"
echo '#include "platform/rtl/crt.h"' >"$work/src/platform/disk/floppy.cpp"
fails_with "platform/disk/floppy.cpp: folder 'platform/disk' is no room"
# A cycle inside one room, through a header.
plant platform/pc/machine.h '#include "platform/pc/pic8259.h"'
fails_with "include cycle between the units platform/pc/"
echo "layer check: passes on the tree, fails on every planted include"
