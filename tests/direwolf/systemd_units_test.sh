#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The example systemd units: systemd-analyze verify finds nothing to say of
# them, and the service's ExecStart command, run by an unprivileged user
# (nobody) as the README's examples are run (lib.sh), puts on the air the
# frame that the service's "On the air" comment shows.
#
#   systemd_units_test.sh EXAMPLES_DIR TAVRIN SPLIT_WAV
#
# Needs root, the direwolf and systemd packages (./dev.sh test installs them).
set -uo pipefail
DW_NAME=systemd_units
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || fail "usage: systemd_units_test.sh EXAMPLES_DIR TAVRIN SPLIT_WAV"
command -v systemd-analyze >/dev/null || fail "systemd-analyze is not installed (the systemd package has it)"
dw_isolate "$0" "$@"
EXAMPLES=$(realpath "$1")
TAVRIN=$(realpath "$2")
SPLIT_WAV=$(realpath "$3")
service=$EXAMPLES/tavrin-beacon.service
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

# --man=no: the manual page that Documentation= names is not installed here.
systemd-analyze verify --man=no "$service" "$EXAMPLES/tavrin-beacon.timer" >verify.txt 2>&1 ||
  fail "systemd-analyze verify failed: $(cat verify.txt)"
[ ! -s verify.txt ] || fail "systemd-analyze verify says: $(cat verify.txt)"

mapfile -t commands < <(sed -n 's/^ExecStart=//p' "$service")
[ ${#commands[@]} -eq 1 ] || fail "the service has ${#commands[@]} ExecStart lines, not 1"
# systemd splits the line into words with the quoting rules of sh, except
# for what it expands itself: refuse that, so sh runs what systemd would.
[[ ${commands[0]} != *[\$%\\\;\`]* ]] || fail "ExecStart has a character that systemd expands: ${commands[0]}"
printf 'exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- %s\n' "${commands[0]}" >exec-start.sh
sed -n '/^# On the air/{n; s/^# *//p}' "$service" >on-air.expected
[ -s on-air.expected ] || fail "the service has no \"On the air\" comment with the frame"

# The tool where the unprivileged user can run it.
DW_BIN=$DW_WORK/bin
mkdir -p "$DW_BIN" && cp "$TAVRIN" "$DW_BIN/tavrin" && chmod 755 "$DW_WORK" "$DW_BIN"
dw_config 1 8000 >direwolf.conf
DW_PORT=8000
dw_run_example run "the service's ExecStart" "$DW_WORK/exec-start.sh" "$DW_WORK/on-air.expected" \
  "$DW_WORK/direwolf.conf" "$SPLIT_WAV" || fail "the frame on the air differs from the service's comment"

cd / && rm -rf "${DW_WORK:?}"
echo "systemd_units: verified; ExecStart, run as nobody, puts the frame on the air"
