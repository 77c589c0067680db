#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The upstream tarball of the source package (tavrin_VERSION.orig.tar.gz,
# packaging/release.sh source) stands alone: unpacked, it has no debian/,
# configures and builds with its tests, and its manual page and tool carry
# the version and date of its own CMakeLists.txt.
#   orig_tarball_test.sh ORIG_TARBALL
source "$(dirname "$0")/lib.sh"
orig=$1

tar -xzf "$orig" -C "$scratch"
tree=$(echo "$scratch"/tavrin-*)
[ -d "$tree" ] || fail "no tavrin-VERSION/ in $orig"
[ ! -e "$tree/debian" ] || fail "$orig holds debian/"

cmake -S "$tree" -B "$scratch/build" -G Ninja >"$scratch/configure.log" 2>&1 ||
  fail "cmake -S on the unpacked $(basename "$orig"):
$(tail -n 20 "$scratch/configure.log")"
cmake --build "$scratch/build" -j "$JOBS" >"$scratch/build.log" 2>&1 ||
  fail "the build of the unpacked $(basename "$orig"):
$(tail -n 20 "$scratch/build.log")"

version=$(sed -n 's/^project(tavrin VERSION \([0-9.]*\) .*/\1/p' "$tree/CMakeLists.txt")
date=$(sed -n 's/^set(TAVRIN_RELEASE_DATE \([0-9-]*\))$/\1/p' "$tree/CMakeLists.txt")
{ [ -n "$version" ] && [ -n "$date" ]; } || fail "no version or release date in $tree/CMakeLists.txt"
[ "$("$scratch/build/tavrin" --version)" = "tavrin $version" ] || fail "tavrin --version: $("$scratch/build/tavrin" --version)"
month=$(LC_ALL=C date -u -d "$date" '+%B %Y')
grep -qx ".TH TAVRIN 1 \"$month\" \"tavrin $version\" \"User Commands\"" "$scratch/build/man/tavrin.1" ||
  fail "the manual page's title line: $(grep '^\.TH' "$scratch/build/man/tavrin.1")"
tests=$(ctest --test-dir "$scratch/build" -N | sed -n 's/^Total Tests: //p')
echo "ok: $(basename "$orig") configured and built on its own: tavrin $version, manual page of $month, $tests tests"
