#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tavrin-confirm sends the very bytes tavrin sends: for each row of options,
# both send to the loopback receiver, and the unproto frame each wrote
# (the receiver's monitor line and hex dump, --hex) must be the same. The
# receiver reports each frame transmitted, so tavrin-confirm exits 0. Its
# other frames, the engine's questions (monitor on, ports, outstanding
# frames...), are not compared: the receiver marks them "(kind X)".
#
#   same_frame_test.sh TAVRIN TAVRIN_CONFIRM RECEIVER
source "$(dirname "$0")/../packaging/lib.sh"
[ $# -eq 3 ] || fail "usage: same_frame_test.sh TAVRIN TAVRIN_CONFIRM RECEIVER"
tavrin=$1 confirm=$2 receiver=$3

# The unproto frames of the receiver's output: each monitor line that is
# not marked with a kind, and the hex lines below it.
unproto_frames() {
  awk '/^\[/ { keep = !/^\[[0-9]+\] [^:]*\(kind .\):/ } keep' "$1"
}

# send OUT PROGRAM ARGS...: PROGRAM's frames to a new receiver, with the
# row's standard input, the receiver's output in OUT.
send() {
  local out=$1 status=0
  shift
  start_receiver "$receiver" --hex --count 1 --ports 2 --ack
  # shellcheck disable=SC2059 # the row's input is a printf format
  printf "$input" | timeout 20 "$@" -i 127.0.0.1 -p "$receiver_port" >"$scratch/sent.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$* exited with status $status: $(cat "$scratch/sent.out")"
  wait "$receiver_pid" || fail "the receiver exited with status $?: $(cat "$scratch/receiver.log")"
  unproto_frames "$scratch/got" >"$out"
}

# Each row: tavrin's options; tavrin-confirm's own, added for it; what goes
# on standard input (a printf format: a row without -m reads its message
# there).
rows=0
while IFS='|' read -r options own input; do
  rows=$((rows + 1))
  # The options are words, but the message is one word after -m.
  read -ra args <<<"${options% -m *}"
  [[ "$options" != *" -m "* ]] || args+=(-m "${options#* -m }")
  read -ra extra <<<"$own"
  send "$scratch/tavrin" "$tavrin" "${args[@]}"
  send "$scratch/confirm" "$confirm" "${extra[@]}" "${args[@]}"
  [ -s "$scratch/tavrin" ] || fail "$options: the receiver shows no frame from tavrin: $(cat "$scratch/got")"
  diff -u --label "tavrin $options" --label "tavrin-confirm $own $options" "$scratch/tavrin" "$scratch/confirm" ||
    fail "tavrin-confirm sent other bytes than tavrin for: $own $options"
done <<'ROWS'
-f N0CALL -t APRS -m hi||
-f N0CALL-15 -t APZTAV -d WIDE1-1 WIDE2-1 -m >Station on the air|-v|
-f N0CALL -t APZTAV -c 1 -d WIDE2-1 -m text on the second port|-w 5|
-f N0CALL -t CQ -d A B C D E F G-15|-w 5|from standard input\n
-f N0CALL -t APZTAV -m :N0CALL-9 :Meet at 19:00{042|--ack --tries 1|
-f K1AB -t APZTAV -m héllo ✓|-w 5 -v|
ROWS
echo "same_frame: $rows option sets, the same frame from tavrin and tavrin-confirm"
