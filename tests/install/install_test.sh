#!/usr/bin/env bash
# Installs the built door into a temporary prefix, then runs the installed
# binary and renders the installed manual page.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

binary="$prefix/bin/gifspect"
[ -x "$binary" ] || { echo "no installed binary"; exit 1; }

# A wrong command line ends with exit code 2.
set +e
HATCH_CONSOLE=none "$binary" </dev/null >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 2 ] || { echo "installed binary: exit code $code for no parameters, expected 2"; exit 1; }

# The installed example configuration starts the door: the help switch ends with 0.
cp "$prefix/share/doc/gifspect/examples/gifspect.ctl" "$work/"
set +e
(cd "$work" && HATCH_CONSOLE=none "$binary" "?" X.GIF </dev/null >/dev/null 2>&1)
code=$?
set -e
[ "$code" -eq 0 ] || { echo "installed binary: exit code $code for the help switch, expected 0"; exit 1; }

page="$prefix/share/man/man1/gifspect.1.gz"
[ -f "$page" ] || { echo "no installed manual page"; exit 1; }
warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "manual page warnings:"; echo "$warnings"; exit 1; }
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "HATCH_CLOCK" || { echo "manual page lacks the environment"; exit 1; }
# The Debian package carries the door and names its libraries.
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >/dev/null 2>&1)
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" > "$work/listing"
grep -q "usr/bin/gifspect" "$work/listing" || { echo "package lacks the binary"; exit 1; }
dpkg-deb -f "$deb" Depends > "$work/depends"
grep -q "libncursesw6" "$work/depends" || { echo "package does not depend on ncursesw"; exit 1; }
echo "install test passed"
