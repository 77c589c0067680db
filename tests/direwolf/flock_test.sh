#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Many senders at once through a real Direwolf. Direwolf's listen backlog is
# small; when sends start together the kernel accepts more connections than
# Direwolf takes up, and those it resets are lost while every tavrin exits 0.
# Serialized with flock(1), as the README advises, every one goes on the air.
# This test starts SENDERS sends together through flock and checks that each
# frame is decoded from Direwolf's audio exactly once (see lib.sh).
#
#   flock_test.sh TAVRIN SPLIT_WAV [SENDERS]
#
# Needs root and the direwolf package (./dev.sh test installs it).
set -uo pipefail
DW_NAME=flock_test
source "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || [ $# -eq 3 ] || fail "usage: flock_test.sh TAVRIN SPLIT_WAV [SENDERS]"
dw_isolate "$0" "$@"
TAVRIN=$(realpath "$1")
SPLIT_WAV=$(realpath "$2")
SENDERS=${3:-30}
PORT=8000

cd "$DW_WORK" || fail "cannot enter $DW_WORK"
dw_config 1 "$PORT" >direwolf.conf
dw_start direwolf.conf "$PORT"

# Every sender waits at the gate until all have started, then all go at once.
mkfifo gate || fail "cannot create a FIFO"
pids=()
for ((n = 1; n <= SENDERS; n++)); do
  (
    read -r _ <gate
    exec flock /run/tavrin/tavrin.lock "$TAVRIN" -i 127.0.0.1 -p "$PORT" -f N0CALL -t APRS -m "Sender $n" \
      </dev/null >"sender$n.out" 2>&1
  ) &
  pids+=($!)
done
exec 4<>gate
printf 'go\n%.0s' $(seq "$SENDERS") >&4
failed=0
for ((n = 1; n <= SENDERS; n++)); do
  wait "${pids[$((n - 1))]}" || { echo "sender $n exited $?: $(cat "sender$n.out")" >&2; failed=1; }
done
exec 4>&-
[ "$failed" -eq 0 ] || dw_fail "a sender failed"

dw_wait_transmitted "$SENDERS" $((SENDERS * 2))
dw_stop
dw_decode "$SPLIT_WAV"
for ((n = 1; n <= SENDERS; n++)); do echo "N0CALL>APRS:Sender $n"; done | sort >expected.txt
dw_on_air | sort >decoded.txt
diff -u --label "sent, each once" --label "decoded from the air" expected.txt decoded.txt >&2 ||
  dw_fail "the frames on the air differ from the $SENDERS frames sent"

cd / && rm -rf "${DW_WORK:?}"
echo "flock_test: $SENDERS sends at once through flock, each decoded exactly once"
