#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The newest entry of debian/changelog packages the version of project() in
# CMakeLists.txt, which the build gives the tool, the manual page and the
# release files: "VERSION-N", in any of the forms Debian writes it (an
# epoch, a repack suffix; tools/debian-version.sh), which the table below
# holds. The source package is not native (its upstream tarball is
# tavrin_VERSION.orig.tar.gz), so a version without a Debian revision fails.
# Its trailer's day is TAVRIN_RELEASE_DATE of CMakeLists.txt, whose month
# the manual pages carry.
#   changelog_test.sh CHANGELOG VERSION RELEASE_DATE
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../tools/debian-version.sh"
changelog=$1 version=$2 release_date=$3

# The day of a trailer line, as YYYY-MM-DD: the day, month and year as
# written (date -R), whatever the zone.
trailer_day() {
  local months=(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec) i
  [[ $1 =~ ^\ --\ .*\>\ \ [A-Z][a-z]{2},\ ([0-9]{1,2})\ ([A-Z][a-z]{2})\ ([0-9]{4})\  ]] || return 1
  for i in "${!months[@]}"; do
    if [ "${months[i]}" = "${BASH_REMATCH[2]}" ]; then
      printf '%s-%02d-%02d\n' "${BASH_REMATCH[3]}" $((i + 1)) $((10#${BASH_REMATCH[1]}))
      return 0
    fi
  done
  return 1
}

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

# Trailer line, and its day ("-": none).
day_cases=(
  " -- tavrin developers <tavrin@example.org>  Thu, 24 Dec 2026 05:00:00 +0000|2026-12-24"
  " -- A B <a@b.c>  Mon, 04 Jan 2027 23:30:00 -0500|2027-01-04"
  " -- A B <a@b.c>  Fri, 1 Oct 2027 00:00:00 +0200|2027-10-01"
  " -- A B <a@b.c>  Fri, 1 Okt 2027 00:00:00 +0200|-"
  " -- A B <a@b.c>|-"
)
for case in "${day_cases[@]}"; do
  got=$(trailer_day "${case%|*}") || got=-
  [ "$got" = "${case##*|}" ] || fail "trailer_day '${case%|*}': '$got', not '${case##*|}'"
done

# The first line of the newest entry: "tavrin (VERSION-N) unstable; urgency=medium".
entry=$(head -n 1 "$changelog")
[[ $entry =~ ^tavrin\ \(([^\)]+)\)\  ]] || fail "no tavrin entry on the first line of $changelog: $entry"
debian_version=${BASH_REMATCH[1]}
upstream=$(upstream_version "$debian_version") ||
  fail "$changelog is at $debian_version, which has no Debian revision (VERSION-N)"
[ "$upstream" = "$version" ] ||
  fail "$changelog is at $debian_version, upstream $upstream, CMakeLists.txt at $version"

# The newest entry's trailer: its first line that starts with " -- ".
trailer=$(grep -m 1 '^ -- ' "$changelog") || fail "$changelog: no trailer line ( -- NAME <EMAIL>  DATE)"
day=$(trailer_day "$trailer") || fail "$changelog: no date in the newest entry's trailer: $trailer"
[ "$day" = "$release_date" ] ||
  fail "$changelog: the newest entry is dated $day, and TAVRIN_RELEASE_DATE in CMakeLists.txt is" \
    "$release_date; a release writes its day in both (the manual pages carry its month)"
echo "ok: $debian_version packages $version, released $day; ${#cases[@]} version forms and" \
  "${#day_cases[@]} trailer lines read"
