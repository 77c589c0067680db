#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The newest entry of debian/changelog is the version of project() in
# CMakeLists.txt, which the build gives the tool, the manual page and the
# release files.
#   changelog_test.sh CHANGELOG VERSION
source "$(dirname "$0")/lib.sh"
changelog=$1 version=$2

# The first line of the newest entry: "tavrin (VERSION) unstable; urgency=medium".
entry=$(head -n 1 "$changelog")
[[ $entry =~ ^tavrin\ \(([^\)]+)\)\  ]] || fail "no tavrin entry on the first line of $changelog: $entry"
[ "${BASH_REMATCH[1]}" = "$version" ] ||
  fail "$changelog is at ${BASH_REMATCH[1]}, CMakeLists.txt at $version"
echo "ok: $version"
