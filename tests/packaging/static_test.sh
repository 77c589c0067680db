#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fully static tool: `file` calls it statically linked, and a send to
# an IPv6 address opens no file, so glibc loaded no name-service module (a
# static program cannot use one built for another C library version).
#   static_test.sh TAVRIN RECEIVER
source "$(dirname "$0")/lib.sh"
tavrin=$1 receiver=$2

command -v strace >/dev/null || fail "strace is not installed (./dev.sh test installs it)"
[[ $(file -b "$tavrin") == *"statically linked"* ]] || fail "not static: $(file -b "$tavrin")"

start_receiver "$receiver" --ipv6 --count 1 --hex

strace -f -o "$scratch/trace" -e trace=open,openat,openat2 \
  "$tavrin" -i ::1 -p "$receiver_port" -f N0CALL -t APRS -m hi ||
  fail "the send exited with status $?"
wait "$receiver_pid" || fail "tavrin-receiver exited with status $?"
[ -s "$scratch/got" ] || fail "tavrin-receiver got no frame"
if grep -v -e '+++ exited' "$scratch/trace" | grep -q .; then
  fail "the send opened files:
$(cat "$scratch/trace")"
fi
echo "ok: static, an IPv6 send opens no file"
