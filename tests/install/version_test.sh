#!/usr/bin/env bash
# The build's version, as cmake/GifspectVersion.cmake finds it, on a scratch
# git history: each later commit's version is higher in dpkg's order than the
# one before it, a new release is higher than every build of the last one,
# and a tree without git history builds its release.
set -euo pipefail
module=$(cd "$(dirname "$0")/../.." && pwd)/cmake/GifspectVersion.cmake
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT

fail() {
  echo "version test: $1"
  exit 1
}

version_of() {
  cmake -DRELEASE="$1" -DSOURCE_DIR="$2" -P "$module" 2>/dev/null
}

# One commit in the scratch history; a release sets the version in project().
commit() {
  local message=$1
  if [ $# -gt 1 ]; then
    printf 'project(gifspect VERSION %s LANGUAGES CXX)\n' "$2" >"$repo/CMakeLists.txt"
  else
    echo "$message" >>"$repo/notes"
  fi
  git -C "$repo" add -A
  git -C "$repo" -c user.name=test -c user.email=test@example.invalid commit -q -m "$message"
}

# Each version in turn must be higher than the one before it.
previous=""
expect_higher() {
  if [ -n "$previous" ]; then
    dpkg --compare-versions "$1" gt "$previous" || fail "$1 is not higher than $previous"
  fi
  previous=$1
}

git -C "$repo" init -q
commit "release 1.2.0" 1.2.0
[ "$(version_of 1.2.0 "$repo")" = 1.2.0 ] || fail "the release commit builds $(version_of 1.2.0 "$repo")"
expect_higher 1.2.0
for n in 1 2 9 10; do
  while [ "$(git -C "$repo" rev-list --count HEAD)" -le "$n" ]; do commit "change"; done
  version=$(version_of 1.2.0 "$repo")
  [[ "$version" == "1.2.0+$n.g"* ]] || fail "$n commits after the release build $version"
  expect_higher "$version"
done
# A change elsewhere in the file is no new release.
echo "# a comment" >>"$repo/CMakeLists.txt"
commit "comment"
expect_higher "$(version_of 1.2.0 "$repo")"
commit "release 1.3.0" 1.3.0
[ "$(version_of 1.3.0 "$repo")" = 1.3.0 ] || fail "the next release builds $(version_of 1.3.0 "$repo")"
expect_higher 1.3.0

rm -rf "$repo/.git"
[ "$(version_of 1.3.0 "$repo")" = 1.3.0 ] || fail "a tree without git history builds $(version_of 1.3.0 "$repo")"
echo "version test passed"
