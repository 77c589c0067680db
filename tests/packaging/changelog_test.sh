#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The newest entry of debian/changelog is the version of project() in
# CMakeLists.txt, which the build gives the tool, the manual page and the
# release files, with a Debian revision: "VERSION-N", the upstream version
# before the last hyphen (the source package is not native: its upstream
# tarball is tavrin_VERSION.orig.tar.gz).
#   changelog_test.sh CHANGELOG VERSION
source "$(dirname "$0")/lib.sh"
changelog=$1 version=$2

# The first line of the newest entry: "tavrin (VERSION-N) unstable; urgency=medium".
entry=$(head -n 1 "$changelog")
[[ $entry =~ ^tavrin\ \(([^\)]+)\)\  ]] || fail "no tavrin entry on the first line of $changelog: $entry"
debian_version=${BASH_REMATCH[1]}
[[ $debian_version =~ ^(.+)-[0-9][0-9a-z.+~]*$ ]] ||
  fail "$changelog is at $debian_version, which has no Debian revision (VERSION-N)"
[ "${BASH_REMATCH[1]}" = "$version" ] ||
  fail "$changelog is at $debian_version, upstream ${BASH_REMATCH[1]}, CMakeLists.txt at $version"
echo "ok: $debian_version"
