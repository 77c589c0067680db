#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end test against a real packet engine: sends frames with tavrin
# over Direwolf's AGWPE port, then decodes what Direwolf put on the air with
# Direwolf's own atest and compares frame by frame (see lib.sh).
#
#   direwolf_test.sh TAVRIN SPLIT_WAV
#
# Needs root and the direwolf package (./dev.sh test installs it).
set -uo pipefail
DW_NAME=direwolf_test
source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || fail "usage: direwolf_test.sh TAVRIN SPLIT_WAV"
dw_isolate "$0" "$@"
TAVRIN=$(realpath "$1")
SPLIT_WAV=$(realpath "$2")

PORT=8001  # not Direwolf's default, so the AGWPORT line is proven to apply

# Each case: the channel, the frame atest must print for it, tavrin's options
# after -i and -p, and what goes on tavrin's standard input (printf format,
# empty for none).
CASES=(
  "0|ABC>XYZ:hi|-f ABC -t XYZ -m hi|"
  "0|ABC>XYZ,DEF:hi|-f ABC -t XYZ -m hi -d DEF|"
  "1|ABC>XYZ,DEF:hi|-f ABC -t XYZ -m hi -c 1 -d DEF|"
  "0|ABC>XYZ,DEF,GHI-1:hi|-f ABC -t XYZ -m hi -d DEF -d GHI-1|"
  "0|ABC>XYZ:hi|-f ABC -t XYZ|hi\n"
)

cd "$DW_WORK" || fail "cannot enter $DW_WORK"
dw_config 2 "$PORT" >direwolf.conf
dw_start direwolf.conf "$PORT"

# Sends one at a time and waits for each transmission, so frames go on the
# air in the order of the cases whichever client slot picks them up.
: >expected0.txt
: >expected1.txt
n=0
for case in "${CASES[@]}"; do
  IFS='|' read -r channel frame options input <<<"$case"
  n=$((n + 1))
  read -ra args <<<"$options"
  if [ -n "$input" ]; then
    # shellcheck disable=SC2059  # input is a printf format by design
    printf "$input" | "$TAVRIN" -i 127.0.0.1 -p "$PORT" "${args[@]}" >tavrin.out 2>&1
  else
    "$TAVRIN" -i 127.0.0.1 -p "$PORT" "${args[@]}" </dev/null >tavrin.out 2>&1
  fi
  status=$?
  if [ "$status" -ne 0 ] || [ -s tavrin.out ]; then
    dw_fail "case $n ($options): tavrin exited $status with output: $(cat tavrin.out)"
  fi
  echo "[0] $frame" >>"expected$channel.txt"
  dw_wait_transmitted "$n" 5 || dw_fail "case $n ($options): Direwolf transmitted nothing within 5 s"
done

dw_stop
[ "$(dw_transmitted)" -eq "$n" ] || dw_fail "Direwolf transmitted $(dw_transmitted) frames, not $n"

dw_decode "$SPLIT_WAV"
different=0
for channel in 0 1; do
  diff -u --label expected --label "decoded on channel $channel" \
    "expected$channel.txt" "decoded$channel.txt" >&2 || different=1
done
[ "$different" -eq 0 ] || dw_fail "the frames on the air differ from the frames sent"

cd / && rm -rf "${DW_WORK:?}"
echo "direwolf_test: $n frames sent, $n decoded as expected"
