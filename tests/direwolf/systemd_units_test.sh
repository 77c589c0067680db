#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The example systemd units: systemd-analyze verify finds nothing to say of
# them, systemd-analyze security rates the service's sandbox at 2.0 or
# below, and the service's ExecStart command, run by an unprivileged member
# of the senders' group (nobody, given the group) as the README's examples
# are run (lib.sh), puts on the air the frame that the service's "On the
# air" comment shows, and prints Direwolf's report of it. The lock is the
# one examples/tavrin.tmpfiles makes, which a user outside the group cannot
# open.
#
#   systemd_units_test.sh EXAMPLES_DIR TAVRIN_CONFIRM SPLIT_WAV
#
# Needs root, the direwolf and systemd packages (./dev.sh test installs them).
set -uo pipefail
DW_NAME=systemd_units
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || fail "usage: systemd_units_test.sh EXAMPLES_DIR TAVRIN_CONFIRM SPLIT_WAV"
command -v systemd-analyze >/dev/null || fail "systemd-analyze is not installed (the systemd package has it)"
dw_isolate "$0" "$@"
EXAMPLES=$(realpath "$1")
TAVRIN_CONFIRM=$(realpath "$2")
SPLIT_WAV=$(realpath "$3")
service=$EXAMPLES/tavrin-beacon.service
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

# --man=no: the manual page that Documentation= names is not installed here.
systemd-analyze verify --man=no "$service" "$EXAMPLES/tavrin-beacon.timer" >verify.txt 2>&1 ||
  fail "systemd-analyze verify failed: $(cat verify.txt)"
[ ! -s verify.txt ] || fail "systemd-analyze verify says: $(cat verify.txt)"
# The threshold is in tenths of the rating shown.
systemd-analyze security --offline=yes --threshold=20 "$service" >security.txt 2>&1 ||
  fail "systemd-analyze security rates the service above 2.0: $(grep -e '^✗' -e Overall security.txt)"
rating=$(sed -n 's/^→ Overall exposure level for [^:]*: //p' security.txt)

# The lock as the package makes it at boot, in this test's own /run/tavrin,
# with a group id that no user here has for the group tavrin.
group=64999
sed "s/ root tavrin / root $group /" "$EXAMPLES/tavrin.tmpfiles" >tavrin.conf
systemd-tmpfiles --create "$DW_WORK/tavrin.conf" || fail "systemd-tmpfiles could not apply examples/tavrin.tmpfiles"
[ "$(stat -c '%U:%g %a' /run/tavrin /run/tavrin/tavrin.lock | paste -sd ' ')" = "root:$group 750 root:$group 660" ] ||
  fail "examples/tavrin.tmpfiles made $(stat -c '%n %U:%g %a' /run/tavrin /run/tavrin/tavrin.lock | paste -sd ' ')"
setpriv --reuid=nobody --regid=nogroup --clear-groups -- flock -n /run/tavrin/tavrin.lock true 2>outsider.txt
status=$?
[ "$status" -eq 66 ] || fail "a user outside the group opened the lock, or failed otherwise (status $status): $(cat outsider.txt)"

mapfile -t commands < <(sed -n 's/^ExecStart=//p' "$service")
[ ${#commands[@]} -eq 1 ] || fail "the service has ${#commands[@]} ExecStart lines, not 1"
# systemd splits the line into words with the quoting rules of sh, except
# for what it expands itself: refuse that, so sh runs what systemd would.
[[ ${commands[0]} != *[\$%\\\;\`]* ]] || fail "ExecStart has a character that systemd expands: ${commands[0]}"
printf 'exec setpriv --reuid=nobody --regid=nogroup --groups=%s -- %s\n' "$group" "${commands[0]}" >exec-start.sh
sed -n '/^# On the air/{n; s/^# *//p}' "$service" >on-air.expected
[ -s on-air.expected ] || fail "the service has no \"On the air\" comment with the frame"

# The program where the unprivileged user can run it.
DW_BIN=$DW_WORK/bin
mkdir -p "$DW_BIN" && cp "$TAVRIN_CONFIRM" "$DW_BIN/tavrin-confirm" && chmod 755 "$DW_WORK" "$DW_BIN"
dw_config 1 8000 >direwolf.conf
DW_PORT=8000
dw_run_example run "the service's ExecStart" "$DW_WORK/exec-start.sh" "$DW_WORK/on-air.expected" \
  "$DW_WORK/direwolf.conf" "$SPLIT_WAV" || fail "the frame on the air differs from the service's comment"
report=$(cat run/sh.out)
[[ $report =~ ^transmitted\ on\ channel\ 0\ at\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] ||
  fail "ExecStart printed '$report', not the engine's report of the frame"

cd / && rm -rf "${DW_WORK:?}"
echo "systemd_units: verified, sandbox rated $rating; the lock closed to outsiders; ExecStart, run by a member, puts the frame on the air: $report"
