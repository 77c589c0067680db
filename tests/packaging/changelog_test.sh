#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The newest entry of debian/changelog packages the version of project() in
# CMakeLists.txt, which the build gives the tool, the manual page and the
# release files: "VERSION-N", in any of the forms Debian writes it (an
# epoch, a repack suffix; tools/debian-version.sh), which the table below
# holds. The source package is not native (its upstream tarball is
# tavrin_VERSION.orig.tar.gz), so a version without a Debian revision fails.
#   changelog_test.sh CHANGELOG VERSION
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../tools/debian-version.sh"
changelog=$1 version=$2

# Debian version, and the upstream version it packages ("-": none).
cases=(
  "0.1.0-1 0.1.0"
  "0.1.0-12 0.1.0"
  "1:0.1.0-1 0.1.0"
  "0.1.0+ds-1 0.1.0"
  "2:0.1.0+dfsg1-3 0.1.0"
  "0.1.0~ds-1 0.1.0"
  "0.1.0-0tavrin1 0.1.0"
  "0.1.0-1.1 0.1.0"
  "0.1.0-1~bpo12+1 0.1.0"
  "0.1.0+ds-1+deb13u1 0.1.0"
  "1.0-rc-1 1.0-rc"
  "0.1.0 -"
  "1:0.1.0 -"
)
for case in "${cases[@]}"; do
  read -r debian want <<<"$case"
  got=$(upstream_version "$debian") || got=-
  [ "$got" = "$want" ] || fail "upstream_version $debian: '$got', not '$want'"
done

# The first line of the newest entry: "tavrin (VERSION-N) unstable; urgency=medium".
entry=$(head -n 1 "$changelog")
[[ $entry =~ ^tavrin\ \(([^\)]+)\)\  ]] || fail "no tavrin entry on the first line of $changelog: $entry"
debian_version=${BASH_REMATCH[1]}
upstream=$(upstream_version "$debian_version") ||
  fail "$changelog is at $debian_version, which has no Debian revision (VERSION-N)"
[ "$upstream" = "$version" ] ||
  fail "$changelog is at $debian_version, upstream $upstream, CMakeLists.txt at $version"
echo "ok: $debian_version packages $version; ${#cases[@]} version forms read"
