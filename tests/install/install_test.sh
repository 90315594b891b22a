#!/usr/bin/env bash
# Installs the built door into a temporary prefix, runs the installed binary,
# renders the installed manual page and removes it all again with the
# uninstall script; then builds the Debian package and checks what it carries
# (a stripped binary, the copyright file, every example the README names), that
# the door in it answers --version with the package's version, and that
# lintian finds no error in it. The installed door draws a picture with the
# installed picture library. Each tool's output is kept: a step that fails is
# named, with the last lines it printed.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

fail() {
  echo "install test: $1"
  exit 1
}

# Runs a tool as the named step; its output goes to the step's log, which is
# shown when the tool fails.
step() {
  local name=$1
  shift
  local log="$work/step.log"
  local code=0
  "$@" >"$log" 2>&1 || code=$?
  [ "$code" -eq 0 ] && return
  echo "install test: $name failed with exit code $code: $*"
  echo "its last lines:"
  tail -n 25 "$log" | sed 's/^/  /'
  exit 1
}

# The binary carries no symbols or debugging information.
stripped() {
  ! readelf -S --wide "$1" | grep -qE '\.(symtab|debug_[a-z]+) '
}

# Every file of examples/ is under the directory given.
all_examples_under() {
  (cd "$source_dir/examples" && find . -type f) | while read -r example; do
    [ -f "$1/$example" ] || { echo "missing example ${example#./}"; return 1; }
  done
}

step "installing into a temporary prefix" cmake --install "$build_dir" --prefix "$prefix" --strip

binary="$prefix/bin/gifspect"
[ -x "$binary" ] || fail "no installed binary"
stripped "$binary" || fail "installed binary is not stripped"

# A wrong command line ends with exit code 2.
set +e
HATCH_CONSOLE=none "$binary" </dev/null >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 2 ] || fail "installed binary: exit code $code for no parameters, expected 2"
"$binary" --version | grep -q "^gifspect " || fail "installed binary does not answer --version"

# The installed example configuration starts the door: the help switch ends with 0.
docs="$prefix/share/doc/gifspect"
cp "$docs/examples/gifspect.ctl" "$work/"
set +e
(cd "$work" && HATCH_CONSOLE=none "$binary" "?" X.GIF </dev/null >/dev/null 2>&1)
code=$?
set -e
[ "$code" -eq 0 ] || fail "installed binary: exit code $code for the help switch, expected 0"
all_examples_under "$docs/examples" || fail "installed examples are incomplete"
for doc in README.md CHANGELOG.md copyright changelog.gz; do
  [ -f "$docs/$doc" ] || fail "no installed $doc"
done

# The door itself links nothing of the picture library; the installed door
# finds the installed library and draws with it (the log says so before the
# picture waits for its key, which never comes here). It serves a call from
# a board on standard input, a pipe held open meanwhile: a local call with no
# console would end at once, nobody being able to type.
[ -f "$prefix/lib/gifspect/plugins/gifspect-preview.so" ] || fail "no installed picture library"
stripped "$prefix/lib/gifspect/plugins/gifspect-preview.so" || fail "installed picture library is not stripped"
if readelf -d "$binary" | grep -q "libgif"; then fail "the door links giflib"; fi
printf 'BBSTYPE QUICK\nPREVIEW ON\n' > "$work/gifspect.ctl"
cp "$docs/examples/dropfiles/DORINFO1.DEF" "$work/"
cp "$source_dir/tests/fixtures/pictures/QUARTERS.GIF" "$work/"
set +e
(cd "$work" && sleep 5 | HATCH_CONSOLE=none HATCH_LOG="$work/door.log" timeout 5 "$binary" 1 QUARTERS.GIF \
  >/dev/null 2>&1)
set -e
grep -q 'preview of "QUARTERS.GIF" drawn' "$work/door.log" || fail "installed door drew no picture: $(cat "$work/door.log")"
rm -f "$work/gifspect.ctl" "$work/door.log" "$work/QUARTERS.GIF"

page="$prefix/share/man/man1/gifspect.1.gz"
[ -f "$page" ] || fail "no installed manual page"
warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
grep -q "HATCH_CLOCK" <<<"$rendered" || fail "manual page lacks the environment"
grep -q "share/doc/gifspect/README.md" <<<"$rendered" || fail "manual page does not point at the installed README"

# The uninstall script takes away every file the install put there.
step "removing the installation" cmake -DPREFIX="$prefix" -P "$build_dir/gifspect-uninstall.cmake"
left=$(find "$prefix" -not -type d)
[ -z "$left" ] || fail "the uninstall script left $left"

# The Debian package carries the door and names its libraries.
(cd "$work" && step "building the Debian package" cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package")
deb=$(ls "$work"/package/*.deb)
dpkg-deb -x "$deb" "$work/unpacked"
[ -x "$work/unpacked/usr/bin/gifspect" ] || fail "package lacks the binary"
stripped "$work/unpacked/usr/bin/gifspect" || fail "package carries an unstripped binary"
packaged_docs="$work/unpacked/usr/share/doc/gifspect"
all_examples_under "$packaged_docs/examples" || fail "package examples are incomplete"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$packaged_docs/copyright" ||
  fail "package lacks a machine-readable copyright file"
[ -f "$work/unpacked/usr/lib/gifspect/plugins/gifspect-preview.so" ] || fail "package lacks the picture library"
dpkg-deb -f "$deb" Depends > "$work/depends"
grep -q "libtinfo6" "$work/depends" || fail "package does not depend on the terminfo library"

# The package's version (higher with each commit: version_test.sh) is the
# one its door answers and its changelog's: a sysop sees which one runs.
version=$(dpkg-deb -f "$deb" Version)
packaged_binary="$work/unpacked/usr/bin/gifspect"
[[ "$("$packaged_binary" --version)" == "gifspect $version "* ]] ||
  fail "package version $version is not the one its door answers: $("$packaged_binary" --version | head -n 1)"
[[ "$deb" == */gifspect_"${version}"_*.deb ]] || fail "package file $deb does not carry version $version"
zcat "$packaged_docs/changelog.gz" >"$work/changelog"
step "reading the package's changelog" dpkg-parsechangelog -l "$work/changelog"
grep -qx "Version: $version" "$work/step.log" || fail "the package's changelog is not of version $version"

# Debian's own check of the package (scripts/setup installs lintian).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
as_root=()
[ "$(id -u)" -ne 0 ] || as_root=(--allow-root)
step "checking the package with lintian" lintian "${as_root[@]}" --fail-on error "$deb"
echo "install test passed"
