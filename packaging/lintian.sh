#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lintian on one file (a .deb, a .dsc or a .changes) as the release and
# source-check take it: pedantic and info tags shown, and the overridden ones
# ("O:") with the reason that the overrides give ("N:"). It passes with no
# error and no warning, and fails when lintian itself fails (an unreadable
# file, a broken package), which lintian reports by its status alone.
# Two warnings that the tree's own state explains are left out, each saying
# so, and only while that state lasts (debian/ beside this script):
#   - initial-upload-closes-no-bugs and wrong-bug-number-in-closes, while
#     debian/changelog closes the ITP bug by its placeholder number NNNNNN,
#     which the sponsor fills in;
#   - newer-standards-version, where this lintian is older than the
#     Standards-Version of debian/control (Debian 12's knows up to 4.6.2).
#   packaging/lintian.sh FILE [LINTIAN OPTION...]
# Status: 0 clean, 1 errors or warnings, 2 lintian itself failed.
set -euo pipefail
debian=$(dirname "$0")/../debian
file=$1
shift
name=${file##*/}
options=()
if grep -q '(Closes: #NNNNNN)' "$debian/changelog"; then
  echo "lintian: $name: initial-upload-closes-no-bugs and wrong-bug-number-in-closes left out:" \
    "the ITP bug's number is still the placeholder NNNNNN"
  options+=("--suppress-tags=initial-upload-closes-no-bugs,wrong-bug-number-in-closes")
fi
standards=$(sed -n 's/^Standards-Version: *//p' "$debian/control")
# Its list of policy releases holds "version" : "4.7.2.0".
if ! grep -qE "\"version\" *: *\"${standards//./\\.}(\\.0)?\"" /usr/share/lintian/data/debian-policy/releases.json; then
  echo "lintian: $name: newer-standards-version left out: lintian $(lintian --print-version) predates Standards-Version $standards"
  options+=(--suppress-tags newer-standards-version)
fi

status=0
report=$(lintian --pedantic --display-info --show-overrides --fail-on none "${options[@]}" "$@" "$file" 2>&1) ||
  status=$?
report=$(grep -v '^running with root privileges is not recommended!$' <<<"$report" || true)
[ -z "$report" ] || echo "$report"
if [ "$status" -ne 0 ]; then
  echo "lintian: $name: lintian itself failed (status $status)" >&2
  exit 2
fi
if grep -q '^[EW]: ' <<<"$report"; then
  echo "lintian: $name: errors or warnings" >&2
  exit 1
fi
echo "lintian $(lintian --print-version): $name${*:+ ($*)}: no error, no warning"
