#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The loopback receiver users get for dry runs (receiver/), a group of cases
# a function below, each run on its own so that one failing group hides no
# other; the script fails if any did:
#   options      a bad option value: the error text and status 2
#   monitor      the monitor lines, without and with a digipeater path
#   accept       the accept errors that accept(2) says to retry (injected
#                with strace) are retried and not counted as connections,
#                the shortages of descriptors and memory after a rest
#   port_file    a port file that cannot be written (a file size limit): one line
#                naming it, status 1, no file left
#   descriptors  started with descriptor 0, 1 or 2 closed, it still serves
#   output       a monitor line that cannot be written: one line, status 1
#   huge         a frame larger than the memory it may have: one line from
#                its header, its data drained, the frames after it printed
#   stalled      a client that never closes holds up no other, and frames
#                are printed in the order they complete
#   receiver_test.sh RECEIVER TAVRIN
source "$(dirname "$0")/../packaging/lib.sh"
receiver=$1 tavrin=$2

command -v strace >/dev/null || fail "strace is not installed (./dev.sh test installs it)"

# Sends the message through the tool to the receiver started last.
send() {
  "$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS -m "$1" || fail "the send of '$1' exited with status $?"
}

# Waits for the receiver started last, which should exit with status $1.
expect_exit() {
  local status=0
  wait "$receiver_pid" || status=$?
  [ "$status" -eq "$1" ] || fail "tavrin-receiver exited with status $status, not $1: $(cat "$scratch/receiver.log")"
}

# The 36-byte header of a frame of kind $1 from N0CALL to APRS on radio
# port 0, PID 0xF0, with $2 bytes of data.
header() {
  local length=$2
  printf '\0\0\0\0%s\0\xf0\0N0CALL\0\0\0\0APRS\0\0\0\0\0\0' "$1"
  printf '%b' "$(printf '\\x%02x' $((length & 255)) $((length >> 8 & 255)) \
    $((length >> 16 & 255)) $((length >> 24 & 255)))"
  printf '\0\0\0\0'
}

options() {
  local hint="For more information, try 'tavrin-receiver --help'."
  # Arguments, then the whole error text (a blank line and the hint follow it).
  while IFS='|' read -r args expected; do
    status=0
    # shellcheck disable=SC2086 # the row's words
    timeout 10 "$receiver" $args >/dev/null 2>"$scratch/stderr" || status=$?
    printf 'tavrin-receiver: %s\n\n%s\n' "$expected" "$hint" >"$scratch/expected"
    [ "$status" -eq 2 ] || fail "'$args' exited with status $status, not 2"
    diff -u --label expected --label "$args" "$scratch/expected" "$scratch/stderr" ||
      fail "the error text of '$args'"
  done <<'CASES'
--port x|invalid value 'x' for '--port': a number from 0 to 65535
--port 65536|invalid value '65536' for '--port': a number from 0 to 65535
--port -1|invalid value '-1' for '--port': a number from 0 to 65535
--port 80x|invalid value '80x' for '--port': a number from 0 to 65535
--count 0|invalid value '0' for '--count': a number from 1 up
--count two|invalid value 'two' for '--count': a number from 1 up
--count|a value is required for '--count'
--port-file|a value is required for '--port-file'
--verbose|unexpected argument '--verbose'
CASES
  echo "ok: bad options, status 2"
}

monitor() {
  start_receiver "$receiver" --count 2
  local to=(-i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS)
  "$tavrin" "${to[@]}" -m '>Plain' || fail "the first send exited with status $?"
  "$tavrin" "${to[@]}" -c 1 -d WIDE1-1 WIDE2-1 -m 'Dry run' || fail "the second send exited with status $?"
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "monitor lines"
[0] N0CALL>APRS:>Plain
[1] N0CALL>APRS,WIDE1-1,WIDE2-1:Dry run
FRAMES
  echo "ok: monitor lines"
}

# Each row: the error injected into accept4, on which calls, and for the
# shortages the least time from the first injected call to the last (a
# receiver that tried again at once would take a millisecond or so). An
# error of the connection's own that comes more than 8 times in a row is a
# shortage too.
accept() {
  local error calls rest first_to_last
  while read -r error calls rest; do
    start_receiver strace -f -qq -ttt -o "$scratch/strace" -e trace=accept4 \
      -e "inject=accept4:error=$error:when=$calls" "$receiver" --count 1
    send "After $error"
    expect_exit 0
    [ "$(cat "$scratch/got")" = "[0] N0CALL>APRS:After $error" ] ||
      fail "after $error on accept, --count 1 printed '$(cat "$scratch/got")'"
    [ "$rest" = - ] && continue
    # "PID SECONDS.MICROSECONDS accept4(...) = -1 EMFILE (...) (INJECTED)"
    first_to_last=$(awk '/INJECTED/ { if (!first) first = $2; last = $2 } END { print last - first }' \
      "$scratch/strace")
    awk -v took="$first_to_last" -v least="$rest" 'BEGIN { exit !(took >= least) }' ||
      fail "after $error accept was tried again within $first_to_last s, not after a rest"
  done <<'CASES'
EINTR 1 -
ECONNABORTED 1..2 -
EPROTO 1 -
ENETDOWN 1 -
EHOSTUNREACH 1 -
EPERM 1 -
EPERM 1..12 0.05
EMFILE 1..5 0.1
ENFILE 1..5 0.1
ENOBUFS 1..5 0.1
ENOMEM 1..5 0.1
CASES
  echo "ok: accept errors retried, shortages after a rest"
}

port_file() {
  local status=0 dir=$scratch/limited stderr
  mkdir "$dir"
  # A file size limit of one byte, which holds no port number: the write of
  # the port file fails with EFBIG (SIGXFSZ ignored, as exec keeps it). It
  # needs no privilege, so it runs in a package build's chroot too; standard
  # error is a pipe, which the limit does not reach.
  stderr=$( (trap '' XFSZ; exec prlimit --fsize=1 timeout 10 "$receiver" --port-file "$dir/port" --count 1) \
    2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "with a port file that cannot be written, status $status, not 1"
  [ "$(tail -n 1 <<<"$stderr")" = "tavrin-receiver: $dir/port: File too large" ] ||
    fail "with a port file that cannot be written, standard error: $stderr"
  [ -z "$(ls -A "$dir")" ] || fail "files left beside the port file: $(ls -A "$dir")"
  echo "ok: a port file that cannot be written"
}

descriptors() {
  local fd
  for fd in 0 1 2; do
    rm -f "$scratch/port" "$scratch/got"
    case $fd in
      0) "$receiver" --port-file "$scratch/port" --count 2 <&- >"$scratch/got" 2>"$scratch/receiver.log" & ;;
      1) "$receiver" --port-file "$scratch/port" --count 2 >&- 2>"$scratch/receiver.log" & ;;
      2) "$receiver" --port-file "$scratch/port" --count 2 >"$scratch/got" 2>&- & ;;
    esac
    receiver_pid=$!
    for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.05; done
    [ -s "$scratch/port" ] || fail "with descriptor $fd closed, tavrin-receiver did not start"
    receiver_port=$(<"$scratch/port")
    send "First with $fd closed"
    send "Second with $fd closed"
    expect_exit 0
    [ "$fd" -eq 1 ] && continue
    printf '[0] N0CALL>APRS:%s with %s closed\n' First "$fd" Second "$fd" |
      diff -u --label expected --label "descriptor $fd closed" - "$scratch/got" ||
      fail "the monitor lines with descriptor $fd closed"
  done
  echo "ok: started with descriptor 0, 1 or 2 closed"
}

# Standard output on a full device, and on a pipe that nothing reads.
output() {
  local where line
  while read -r where line; do
    rm -f "$scratch/port"
    if [ "$where" = pipe ]; then
      rm -f "$scratch/fifo"
      mkfifo "$scratch/fifo"
      exec 4<>"$scratch/fifo"  # a reader, so that the receiver's open goes through
      "$receiver" --port-file "$scratch/port" --count 1 >"$scratch/fifo" 2>"$scratch/receiver.log" 4<&- &
    else
      "$receiver" --port-file "$scratch/port" --count 1 >"$where" 2>"$scratch/receiver.log" &
    fi
    receiver_pid=$!
    for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.05; done
    [ -s "$scratch/port" ] || fail "with standard output on $where, tavrin-receiver did not start"
    receiver_port=$(<"$scratch/port")
    [ "$where" != pipe ] || exec 4<&-
    send "To $where"
    expect_exit 1
    [ "$(tail -n 1 "$scratch/receiver.log")" = "tavrin-receiver: standard output: $line" ] ||
      fail "with standard output on $where, standard error: $(cat "$scratch/receiver.log")"
  done <<'CASES'
/dev/full No space left on device
pipe Broken pipe
CASES
  echo "ok: a monitor line that cannot be written"
}

# The receiver may have 64 MiB of address space; each frame here has
# 100 MiB of data.
huge() {
  local limit=--as=$((64 << 20)) size=$((100 << 20))
  local line="[0] N0CALL>APRS (kind M, PID 0xf0): $size bytes of data, more than tavrin-receiver can hold, not shown"
  start_receiver prlimit "$limit" "$receiver" --count 3
  head -c "$size" /dev/zero | "$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS ||
    fail "the send of $size bytes exited with status $?"
  # The frame after a huge one on the same connection; a huge one cut short.
  { header M "$size"; head -c "$size" /dev/zero; header M 5; printf After; } >"/dev/tcp/127.0.0.1/$receiver_port"
  { header M "$size"; head -c 1000 /dev/zero; } >"/dev/tcp/127.0.0.1/$receiver_port"
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<FRAMES || fail "huge frames"
$line
$line
[0] N0CALL>APRS:After
(1036 bytes that are not a whole frame)
FRAMES

  # With --hex, the header's bytes.
  start_receiver prlimit "$limit" "$receiver" --count 1 --hex
  { header M "$size"; head -c "$size" /dev/zero; } >"/dev/tcp/127.0.0.1/$receiver_port"
  expect_exit 0
  diff -u --label expected --label "tavrin-receiver --hex" - "$scratch/got" <<FRAMES || fail "a huge frame with --hex"
$line
  0000  00 00 00 00 4d 00 f0 00 4e 30 43 41 4c 4c 00 00
  0010  00 00 41 50 52 53 00 00 00 00 00 00 00 00 40 06
  0020  00 00 00 00
FRAMES
  echo "ok: a frame larger than the memory it may have"
}

# A client sends half a frame and waits, while the tool sends a whole one.
stalled() {
  start_receiver "$receiver" --count 2
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port"
  header M 5 >&3
  send "Past the stalled one"
  for _ in $(seq 100); do [ -s "$scratch/got" ] && break; sleep 0.05; done
  [ "$(cat "$scratch/got")" = "[0] N0CALL>APRS:Past the stalled one" ] ||
    fail "with a client stalled, the send printed '$(cat "$scratch/got")'"
  printf Later >&3
  exec 3>&-
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "frames in the order they complete"
[0] N0CALL>APRS:Past the stalled one
[0] N0CALL>APRS:Later
FRAMES
  echo "ok: a stalled client holds up no other"
}

# Each group in a process of its own, which stops what it started.
stop_receiver() {
  [ -n "${receiver_pid:-}" ] || return 0
  local children
  mapfile -t children < <(pgrep -P "$receiver_pid")
  kill "${children[@]}" "$receiver_pid" 2>/dev/null || true
}
failed=()
for group in options monitor accept port_file descriptors output huge stalled; do
  receiver_pid=''
  (trap stop_receiver EXIT; "$group") &
  wait $! || failed+=("$group")
done
[ ${#failed[@]} -eq 0 ] || fail "the groups ${failed[*]}"
