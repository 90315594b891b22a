#!/usr/bin/env bash
# Installs the built door into a temporary prefix, then runs the installed
# binary and renders the installed manual page.
set -euo pipefail
build_dir=$1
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

page="$prefix/share/man/man1/gifspect.1"
[ -f "$page" ] || { echo "no installed manual page"; exit 1; }
warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "manual page warnings:"; echo "$warnings"; exit 1; }
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "HATCH_CLOCK" || { echo "manual page lacks the environment"; exit 1; }
echo "install test passed"
