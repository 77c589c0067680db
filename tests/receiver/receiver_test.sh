#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The loopback receiver users get for dry runs: it prints frames in the
# engine's monitor form, refuses a bad option value with status 2, and an
# accept interrupted by a signal (EINTR, injected with strace) is not counted
# as a connection served.
#   receiver_test.sh RECEIVER TAVRIN
source "$(dirname "$0")/../packaging/lib.sh"
receiver=$1 tavrin=$2

hint="For more information, try 'tavrin-receiver --help'."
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

# The monitor form, without and with a digipeater path.
start_receiver "$receiver" --count 2
to=(-i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS)
"$tavrin" "${to[@]}" -m '>Plain' || fail "the first send exited with status $?"
"$tavrin" "${to[@]}" -c 1 -d WIDE1-1 WIDE2-1 -m 'Dry run' || fail "the second send exited with status $?"
wait "$receiver_pid" || fail "tavrin-receiver exited with status $?"
diff -u --label expected --label tavrin-receiver - "$scratch/got" <<'FRAMES' || fail "monitor lines"
[0] N0CALL>APRS:>Plain
[1] N0CALL>APRS,WIDE1-1,WIDE2-1:Dry run
FRAMES
echo "ok: monitor lines"

command -v strace >/dev/null || fail "strace is not installed (./dev.sh test installs it)"
start_receiver strace -f -qq -o /dev/null -e trace=accept4 -e inject=accept4:error=EINTR:when=1 \
  "$receiver" --count 1
"$tavrin" -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS -m 'After EINTR' || fail "the send exited with status $?"
wait "$receiver_pid" || fail "tavrin-receiver under strace exited with status $?"
[ "$(cat "$scratch/got")" = "[0] N0CALL>APRS:After EINTR" ] ||
  fail "after an interrupted accept, --count 1 printed '$(cat "$scratch/got")'"
echo "ok: an interrupted accept is not a connection"
