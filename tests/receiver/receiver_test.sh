#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The loopback receiver users get for dry runs (receiver/), a group of cases
# a function below, each run on its own so that one failing group hides no
# other; the script fails if any did:
#   options      a bad option value: the error text and status 2
#   monitor      the monitor lines, without and with a digipeater path, and of
#                a frame without data
#   answers      the requests an engine answers (R, G, y), not printed
#   reports      each frame printed goes back as a T report to each monitoring
#                connection, the sender too, unless its radio port is not one
#                of --ports
#   acks         with --ack, an APRS message is answered with its ack, as a U
#                report and a K frame; other info is not
#   count        the listener is closed once --count connections are in: a
#                later sender is refused
#   accept       the accept errors that accept(2) says to retry (injected
#                with strace) are retried and not counted as connections,
#                the shortages of descriptors and memory after a rest
#   port_file    a port file that cannot be written (a file size limit): one line
#                naming it, status 1, no file left; a symbolic link planted
#                beside it is not written through
#   descriptors  started with descriptor 0, 1 or 2 closed, it still serves
#   output       a monitor line that cannot be written: one line, status 1
#   huge         a frame of more data than the receiver holds (1 MiB): one
#                line from its header, its data drained, the frames after it
#                printed
#   memory       the same for a frame larger than the memory it may have
#   stalled      a client that never closes holds up no other, and frames
#                are printed in the order they complete
#   shown        what a client sent is printed terminal-safe: escape
#                sequences (CSI, OSC, others) removed, NUL and the other
#                control bytes shown as \xHH, a NUL kind too
#   clients      a client over --clients is refused with a line, the others
#                served
#   bound        many clients over the cap, each holding what it may: the
#                receiver's most memory (VmHWM) within the manual page's bound
#   profiles     with --engine, the R, G and y answers (or none) and the T
#                report of each engine's form; tavrin-confirm (the program
#                TAVRIN_CONFIRM names) on the forms it reads today
#   receiver_test.sh RECEIVER TAVRIN [GROUP...]   (default: every group)
source "$(dirname "$0")/../packaging/lib.sh"
# shellcheck source=../../tools/agw-lib.sh
source "$(dirname "$0")/../../tools/agw-lib.sh"
receiver=$1 tavrin=$2
shift 2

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

# The header of a frame of kind $1 from N0CALL to APRS on radio port 0 with
# $2 bytes of data.
header() { agw_header 0 "$1" N0CALL APRS "$2"; }

# Reads from descriptor 3 as many bytes as $scratch/expected holds, the
# times of reports masked as [HH:MM:SS], and compares them with it.
expect_answer() {
  timeout 5 head -c "$(wc -c <"$scratch/expected")" <&3 |
    sed 's/\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\]/[HH:MM:SS]/g' >"$scratch/answer" || true
  cmp -s "$scratch/expected" "$scratch/answer" ||
    fail "$1: expected
$(od -An -c "$scratch/expected")
got
$(od -An -c "$scratch/answer")"
}

# The report an engine sends of a frame on radio port $2 from $3 to $4
# with the monitor text $5 (%b form): a T (transmitted) or U (heard) report.
report() { agw "$2" "$1" "$3" "$4" "$5" 00; }

# Waits for $1 lines of frames printed by the receiver started last.
printed() {
  for _ in $(seq 100); do [ "$(wc -l <"$scratch/got")" -ge "$1" ] && return; sleep 0.05; done
  fail "tavrin-receiver printed $(wc -l <"$scratch/got") lines, not $1"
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
--ports 0|invalid value '0' for '--ports': a number from 1 to 256
--ports 257|invalid value '257' for '--ports': a number from 1 to 256
--clients 0|invalid value '0' for '--clients': a number from 1 to 1024
--clients 1025|invalid value '1025' for '--clients': a number from 1 to 1024
--engine agwpe|invalid value 'agwpe' for '--engine': direwolf, qtsoundmodem or linbpq
--engine|a value is required for '--engine'
--verbose|unexpected argument '--verbose'
CASES
  echo "ok: bad options, status 2"
}

monitor() {
  start_receiver "$receiver" --count 3
  local to=(-i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS)
  "$tavrin" "${to[@]}" -m '>Plain' || fail "the first send exited with status $?"
  "$tavrin" "${to[@]}" -c 1 -d WIDE1-1 WIDE2-1 -m 'Dry run' || fail "the second send exited with status $?"
  printed 2
  header M 0 >"/dev/tcp/127.0.0.1/$receiver_port"
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "monitor lines"
[0] N0CALL>APRS:>Plain
[1] N0CALL>APRS,WIDE1-1,WIDE2-1:Dry run
[0] N0CALL>APRS:
FRAMES
  echo "ok: monitor lines"
}

answers() {
  start_receiver "$receiver" --count 1 --ports 2
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port"
  { agw 0 R '' '' ''; agw 0 G '' '' ''; agw 1 y '' '' ''; } >&3
  {
    agw 0 R '' '' '\xd5\x07\0\0\x7f\0\0\0' 00
    agw 0 G '' '' '2;Port1 dry run;Port2 dry run;\0' 00
    agw 1 y '' '' '\0\0\0\0' 00
  } >"$scratch/expected"
  expect_answer "the answers to R, G and y"
  exec 3>&-
  expect_exit 0
  [ ! -s "$scratch/got" ] || fail "requests were printed: $(cat "$scratch/got")"
  echo "ok: R, G and y answered"
}

# Connection 3 sends frames, with monitoring on; connection 4 only
# monitors, and then turns it off; the tool sends from a third.
reports() {
  local path='\x02WIDE1-1\0\0\0WIDE2-1\0\0\0'
  start_receiver "$receiver" --count 3 --ports 2
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port" 4<>"/dev/tcp/127.0.0.1/$receiver_port"
  agw 0 m '' '' '' >&3
  # Once its y is answered, connection 4's m has been read.
  { agw 0 m '' '' ''; agw 0 y '' '' ''; } >&4
  agw 0 y '' '' '\0\0\0\0' 00 >"$scratch/expected"
  expect_answer "y" 3<&4
  agw 0 V N0CALL-10 APZTAV "$path>probe test" >&3
  report T 0 N0CALL-10 APZTAV \
    ' 1:Fm N0CALL-10 To APZTAV Via WIDE1-1,WIDE2-1 <UI pid=F0 Len=11 PF=0 >[HH:MM:SS]\r>probe test\r\0' \
    >"$scratch/expected"
  expect_answer "the report of a frame with a path, to its sender"
  expect_answer "the report of a frame with a path, to another client" 3<&4
  # A frame on a port the engine lacks is printed, but no report of it
  # comes before the next frame's.
  agw 2 M N0CALL APRS 'Dropped' >&3
  "$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS -c 1 -m 'On port 1' ||
    fail "the send exited with status $?"
  report T 1 N0CALL APRS ' 2:Fm N0CALL To APRS <UI pid=F0 Len=9 PF=0 >[HH:MM:SS]\rOn port 1\r\0' >"$scratch/expected"
  expect_answer "the report of the tool's frame, to the sender of another"
  expect_answer "the report of the tool's frame, to another client" 3<&4
  # Monitoring off again: connection 4 gets the answer to its y alone.
  { agw 0 m '' '' ''; agw 0 y '' '' ''; } >&4
  agw 0 y '' '' '\0\0\0\0' 00 >"$scratch/expected"
  expect_answer "y" 3<&4
  agw 0 M N0CALL APRS '' >&3
  report T 0 N0CALL APRS ' 1:Fm N0CALL To APRS <UI pid=F0 Len=0 PF=0 >[HH:MM:SS]\r\0' >"$scratch/expected"
  expect_answer "the report of a frame without data"
  agw 0 y '' '' '' >&4
  agw 0 y '' '' '\0\0\0\0' 00 >"$scratch/expected"
  expect_answer "y, and no report, once monitoring is off" 3<&4
  exec 3>&- 4>&-
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "the frames reported"
[0] N0CALL-10>APZTAV,WIDE1-1,WIDE2-1:>probe test
[2] N0CALL>APRS:Dropped
[1] N0CALL>APRS:On port 1
[0] N0CALL>APRS:
FRAMES
  echo "ok: T reports to each monitoring client, none for a port the engine lacks"
}

# With raw frames on too ('k'), an ack comes as a U report and a K frame:
# a byte 0, then the AX.25 addresses (APZTAV, then N0CALL-9 with the last
# address bit), control 03, PID f0 and the info. Each row after it is info
# that wants no ack, reported as sent alone.
acks() {
  local info
  start_receiver "$receiver" --count 1 --ack
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port"
  { agw 0 m '' '' ''; agw 0 k '' '' ''; agw 0 M N0CALL APZTAV ':N0CALL-9 :Hello{01'; } >&3
  {
    report T 0 N0CALL APZTAV ' 1:Fm N0CALL To APZTAV <UI pid=F0 Len=19 PF=0 >[HH:MM:SS]\r:N0CALL-9 :Hello{01\r\0'
    report U 0 N0CALL-9 APZTAV ' 1:Fm N0CALL-9 To APZTAV <UI pid=F0 Len=16 PF=0 >[HH:MM:SS]\r:N0CALL   :ack01\r\0'
    agw 0 K N0CALL-9 APZTAV '\0\x82\xa0\xb4\xa8\x82\xac\xe0\x9c\x60\x86\x82\x98\x98\x73\x03\xf0:N0CALL   :ack01' 00
  } >"$scratch/expected"
  expect_answer "the reports of a message and its ack"
  while IFS= read -r info; do
    agw 0 M N0CALL APZTAV "$info" >&3
    report T 0 N0CALL APZTAV " 1:Fm N0CALL To APZTAV <UI pid=F0 Len=${#info} PF=0 >[HH:MM:SS]\r$info\r\0" \
      >"$scratch/expected"
    expect_answer "the report of '$info', and no ack"
  done <<'CASES'
:N0CALL-9 :No number
:N0CALL-9 :Too long a number{123456
:N0CALL-9 :Not a number{1-2
:N0CALL   :ack01
:N0CALL-9:Short{1
:         :No addressee{1
>Status{1
CASES
  exec 3>&-
  expect_exit 0
  echo "ok: an APRS message acked with --ack, other info not"
}

# Once the one connection of --count 1 is in, a sender is refused, and
# exits with status 1 (it used to connect, send and exit 0, unseen).
count() {
  local status=0
  start_receiver "$receiver" --count 1
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port"
  agw 0 M N0CALL APRS 'Counted' >&3
  printed 1
  "$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS -m 'After the count' 2>"$scratch/stderr" ||
    status=$?
  [ "$status" -eq 1 ] || fail "a send after --count 1 exited with status $status, not 1: $(cat "$scratch/stderr")"
  grep -q 'Connection refused' "$scratch/stderr" || fail "a send after --count 1: $(cat "$scratch/stderr")"
  exec 3>&-
  expect_exit 0
  [ "$(cat "$scratch/got")" = "[0] N0CALL>APRS:Counted" ] || fail "with --count 1, printed '$(cat "$scratch/got")'"
  echo "ok: a sender after --count is refused"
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

  # A link planted where a temporary name could be: it and what it points
  # to are left as they were.
  dir=$scratch/planted
  mkdir "$dir"
  echo kept >"$dir/victim"
  ln -s victim "$dir/port.tmp"
  "$receiver" --port-file "$dir/port" --count 1 >/dev/null 2>"$scratch/receiver.log" &
  receiver_pid=$!
  for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.05; done
  if [ ! -f "$dir/port" ] || [ -L "$dir/port" ]; then
    fail "with a link planted, the port file is not a file of its own"
  fi
  receiver_port=$(<"$dir/port")
  send "Beside a planted link"
  expect_exit 0
  [ "$(cat "$dir/victim")" = kept ] || fail "the port file was written through a planted link"
  [ "$(readlink "$dir/port.tmp")" = victim ] || fail "the planted link was replaced"
  [ "$(find "$dir" -mindepth 1 -printf '%f\n' | sort | paste -sd' ')" = "port port.tmp victim" ] ||
    fail "files left beside the port file: $(find "$dir" -mindepth 1 -printf '%f ')"
  echo "ok: a port file that cannot be written, and one beside a planted link"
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

# At the most data a frame may have (1 MiB), it is printed whole; one byte
# more, and a frame is told by its header.
huge() {
  local most=$((1 << 20)) size=$((100 << 20))
  local line="[0] N0CALL>APRS (kind M, PID 0xf0): %s bytes of data, more than tavrin-receiver can hold, not shown\n"
  start_receiver "$receiver" --count 4
  head -c "$most" /dev/zero | tr '\0' x >"$scratch/most"
  "$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS <"$scratch/most" ||
    fail "the send of $most bytes exited with status $?"
  printed 1
  # One byte more: the line feed that ends standard input is not sent.
  { cat "$scratch/most"; echo x; } | "$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS ||
    fail "the send of $((most + 1)) bytes exited with status $?"
  printed 2
  # The frame after a huge one on the same connection; a huge one cut short.
  { header M "$size"; head -c "$size" /dev/zero; header M 5; printf After; } >"/dev/tcp/127.0.0.1/$receiver_port"
  { header M "$size"; head -c 1000 /dev/zero; } >"/dev/tcp/127.0.0.1/$receiver_port"
  expect_exit 0
  {
    printf '[0] N0CALL>APRS:'
    cat "$scratch/most"
    echo
    # shellcheck disable=SC2059 # the line is the format
    printf "$line" $((most + 1)) "$size"
    printf '%s\n' '[0] N0CALL>APRS:After' '(1036 bytes that are not a whole frame)'
  } | cmp -s - "$scratch/got" || fail "frames of more data than it holds: $(cut -c 1-100 "$scratch/got")"

  # With --hex, the header's bytes.
  start_receiver "$receiver" --count 1 --hex
  { header M "$size"; head -c "$size" /dev/zero; } >"/dev/tcp/127.0.0.1/$receiver_port"
  expect_exit 0
  # shellcheck disable=SC2059 # the line is the format
  diff -u --label expected --label "tavrin-receiver --hex" - "$scratch/got" <<FRAMES || fail "a huge frame with --hex"
$(printf "$line" "$size")
  0000  00 00 00 00 4d 00 f0 00 4e 30 43 41 4c 4c 00 00
  0010  00 00 41 50 52 53 00 00 00 00 00 00 00 00 40 06
  0020  00 00 00 00
FRAMES
  echo "ok: frames of more data than it holds"
}

# Once it runs, the receiver may have 256 KiB of address space more than it
# has, too little for the block of a frame of 1 MiB.
memory() {
  local most=$((1 << 20)) vm
  start_receiver "$receiver" --count 1
  vm=$(awk '/^VmSize:/ { print $2 * 1024 }' "/proc/$receiver_pid/status")
  prlimit --pid "$receiver_pid" --as=$((vm + (256 << 10))) || fail "cannot limit the address space"
  { header M "$most"; head -c "$most" /dev/zero; header M 5; printf After; } >"/dev/tcp/127.0.0.1/$receiver_port"
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<FRAMES || fail "a frame larger than its memory"
[0] N0CALL>APRS (kind M, PID 0xf0): $most bytes of data, more than tavrin-receiver can hold, not shown
[0] N0CALL>APRS:After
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

# Each row: a frame's kind, source and data (printf's %b form), and the line
# printed for it. The last frame is one not held, of a NUL kind.
shown() {
  local kind source data
  start_receiver "$receiver" --count 1
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port"
  while IFS='|' read -r kind source data; do
    agw 0 "$kind" "$(printf '%b' "$source")" APRS "$data" >&3
  done <<'CASES'
M|N0CALL|A\x1b[1;31mred\x1b[0m done
M|N0CALL|Title\x1b]0;owned\x07 and\x1b]2;more\x1b\\ done
M|N0CALL|Reset\x1bc and a lone escape\x1b
M|N0CALL|a\0b
M|N0CALL|Back\rspace\b, tab\t, DEL\x7f
M|N0CALL|C1 CSI \xc2\x9b2J, not UTF-8 \xff, UTF-8 \xc3\xa9
M|N0\x1b[2J|Source
\0|N0CALL|NUL kind
\x1b|N0CALL|ESC kind
CASES
  agw_header 0 '\0' N0CALL APRS $((2 << 20)) >&3
  head -c $((2 << 20)) /dev/zero >&3
  exec 3>&-
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "frames shown terminal-safe"
[0] N0CALL>APRS:Ared done
[0] N0CALL>APRS:Title and done
[0] N0CALL>APRS:Reset and a lone escape
[0] N0CALL>APRS:a\x00b
[0] N0CALL>APRS:Back\x0dspace\x08, tab\x09, DEL\x7f
[0] N0CALL>APRS:C1 CSI \xc2\x9b2J, not UTF-8 \xff, UTF-8 é
[0] N0>APRS:Source
[0] N0CALL>APRS (kind \x00):NUL kind
[0] N0CALL>APRS (kind \x1b):ESC kind
[0] N0CALL>APRS (kind \x00, PID 0xf0): 2097152 bytes of data, more than tavrin-receiver can hold, not shown
FRAMES
  echo "ok: what a client sent shown terminal-safe"
}

# With --clients 2, a third client at once is refused; the two are served,
# and once one closes, a new one is taken.
clients() {
  start_receiver "$receiver" --count 3 --clients 2
  exec 3<>"/dev/tcp/127.0.0.1/$receiver_port" 4<>"/dev/tcp/127.0.0.1/$receiver_port"
  agw 0 M N0CALL APRS 'First' >&3
  printed 1
  exec 5<>"/dev/tcp/127.0.0.1/$receiver_port"
  agw 0 M N0CALL APRS 'Refused' >&5 2>/dev/null || true
  for _ in $(seq 100); do grep -q refused "$scratch/receiver.log" && break; sleep 0.05; done
  exec 5>&-
  agw 0 M N0CALL APRS 'Second' >&4
  printed 2
  exec 3>&-
  for _ in $(seq 100); do
    send 'After one closed' 2>/dev/null && [ "$(wc -l <"$scratch/got")" -ge 3 ] && break
    sleep 0.05
  done
  exec 4>&-
  expect_exit 0
  diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "the frames of the clients served"
[0] N0CALL>APRS:First
[0] N0CALL>APRS:Second
[0] N0CALL>APRS:After one closed
FRAMES
  grep -qx 'tavrin-receiver: refused a client: 2 are connected, the most --clients allows' "$scratch/receiver.log" ||
    fail "no line for the refused client: $(cat "$scratch/receiver.log")"
  echo "ok: a client over --clients refused, the others served"
}

# The bound of the manual page, (CLIENTS + 2) x (2 MiB + 8 KiB), and 4 MiB
# for the program: with --clients 4, 16 clients try. The first four turn
# monitoring on and read nothing; one sends frames of 1 MiB, whose reports
# fill every other's queue; then each holds a partial frame of 1 MiB less a
# byte, and closes. Those over the cap are refused.
bound() {
  local clients=4 most=$((1 << 20)) fd hwm limit
  local fds=()
  start_receiver "$receiver" --clients "$clients"
  for _ in $(seq $((4 * clients))); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$receiver_port"
    fds+=("$fd")
  done
  head -c "$most" /dev/zero | tr '\0' x >"$scratch/most"
  for fd in "${fds[@]:0:clients}"; do agw 0 m '' '' '' >&"$fd"; done
  for _ in 1 2 3 4; do
    { header M "$most"; cat "$scratch/most"; } >&"${fds[0]}"
  done
  # In a subshell each: a write to a refused client may end it with SIGPIPE.
  for fd in "${fds[@]}"; do
    { (header M "$most"; head -c $((most - 1)) "$scratch/most") >&"$fd"; } 2>/dev/null || true
  done
  # Once each served client has closed, its note on its partial frame
  # says the receiver held all it sent; VmHWM keeps the peak.
  for fd in "${fds[@]}"; do exec {fd}>&-; done
  printed $((2 * clients))
  hwm=$(awk '/^VmHWM:/ { print $2 * 1024 }' "/proc/$receiver_pid/status")
  limit=$(((clients + 2) * (2 * most + 8192) + (4 << 20)))
  [ "$hwm" -le "$limit" ] || fail "VmHWM $hwm bytes, above the bound of $limit"
  [ "$(grep -c refused "$scratch/receiver.log")" -eq $((3 * clients)) ] ||
    fail "not $((3 * clients)) clients refused: $(cat "$scratch/receiver.log")"
  echo "ok: VmHWM $((hwm >> 10)) KiB with $((4 * clients)) clients over --clients $clients, within $((limit >> 10)) KiB"
}

# Each row: the engine, its R data, its G data, its y answer (- for none),
# then its T report's destination and text, of the frame N0CALL>APZTAV
# "probe t" (%b form each). An engine that gives no y answer is asked for R
# after it: the R answer must come next. The forms are the engines' own,
# as checks/engines/ probes them.
profiles() {
  local engine r g y to t status
  [ -n "${TAVRIN_CONFIRM:-}" ] || fail "TAVRIN_CONFIRM does not name tavrin-confirm"
  while IFS='|' read -r engine r g y to t; do
    start_receiver "$receiver" --count 3 --engine "$engine"
    exec 3<>"/dev/tcp/127.0.0.1/$receiver_port"
    { agw 0 R '' '' ''; agw 0 G '' '' ''; agw 0 y '' '' ''; } >&3
    [ "$y" = - ] && agw 0 R '' '' '' >&3
    {
      agw 0 R '' '' "$r" 00
      agw 0 G '' '' "$g" 00
      if [ "$y" = - ]; then agw 0 R '' '' "$r" 00; else agw 0 y '' '' "$y" 00; fi
    } >"$scratch/expected"
    expect_answer "$engine: the answers to R, G and y"
    { agw 0 m '' '' ''; agw 0 M N0CALL APZTAV 'probe t'; } >&3
    report T 0 N0CALL "$to" "$t" >"$scratch/expected"
    expect_answer "$engine: the T report"
    exec 3>&-
    # tavrin-confirm tells the engine by its answers and reads its form.
    status=0
    "$TAVRIN_CONFIRM" -v -w 2 -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APZTAV -m 'probe t' \
      >"$scratch/stdout" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || ! grep -qx 'transmitted on channel 0 at [0-9:]*' "$scratch/stdout"; then
      fail "$engine: tavrin-confirm -v exited with status $status: $(cat "$scratch/stdout")"
    fi
    # What the engine ignores is not sent, said at once; what it sends is
    # confirmed.
    status=0
    "$TAVRIN_CONFIRM" -v -w 2 -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APZTAV -d WIDE2-1 -m 'probe t' \
      >"$scratch/stdout" 2>&1 || status=$?
    expect_exit 0
    case $engine:$status in
      qtsoundmodem:3) grep -q 'not sent: the frame has a path (1 digipeater), and QtSoundModem ignores' "$scratch/stdout" ||
        fail "$engine: a path: $(cat "$scratch/stdout")" ;;
      direwolf:0 | linbpq:0) grep -qx 'transmitted on channel 0 at [0-9:]*' "$scratch/stdout" ||
        fail "$engine: a path: $(cat "$scratch/stdout")" ;;
      *) fail "$engine: a path: status $status: $(cat "$scratch/stdout")" ;;
    esac
  done <<'CASES'
direwolf|\xd5\x07\0\0\x7f\0\0\0|1;Port1 first soundcard mono;Port2 INVALID CHANNEL;Port3 INVALID CHANNEL;Port4 INVALID CHANNEL;Port5 INVALID CHANNEL;Port6 INVALID CHANNEL;\0|\0\0\0\0|APZTAV| 1:Fm N0CALL To APZTAV <UI pid=F0 Len=7 PF=0 >[HH:MM:SS]\rprobe t\r\0
qtsoundmodem|\xe3\x07\0\0\x42\0\0\0|1;Port1 with SoundCard Ch A;\0|-|APZTAV| 1:Fm N0CALL To APZTAV <UI pid=F0 Len=7 >[HH:MM:SS]\rprobe t\r
linbpq|\xd3\x07\0\0\xe7\x03\0\0|1;1 with Direwolf KISS-TCP;\0|-|| 1:Fm N0CALL To APZTAV <UI pid=F0 Len=11>[HH:MM:SS]\rprobe t\r
CASES
  echo "ok: the answers and reports of each engine's form"
}

# Each group in a process of its own, which stops what it started.
stop_receiver() {
  [ -n "${receiver_pid:-}" ] || return 0
  local children
  mapfile -t children < <(pgrep -P "$receiver_pid")
  kill "${children[@]}" "$receiver_pid" 2>/dev/null || true
}
failed=()
groups=("$@")
[ ${#groups[@]} -gt 0 ] ||
  groups=(options monitor answers reports acks count accept port_file descriptors output huge memory stalled shown
    clients bound profiles)
for group in "${groups[@]}"; do
  receiver_pid=''
  (trap stop_receiver EXIT; "$group") &
  wait $! || failed+=("$group")
done
[ ${#failed[@]} -eq 0 ] || fail "the groups ${failed[*]}"
