#!/usr/bin/env bash
# End-to-end test against a real packet engine: starts Direwolf with no sound
# card (receive audio from a silent FIFO, transmit audio into a raw file),
# sends frames with tavrin over its AGWPE port, then decodes what Direwolf
# put on the air with Direwolf's own atest and compares frame by frame.
#
#   direwolf_test.sh TAVRIN SPLIT_WAV
#
# Needs root and the direwolf package (./dev.sh test installs it). Direwolf
# listens on every address, so the whole test runs in a private network
# namespace where only loopback is up.
set -uo pipefail

fail() {
  echo "direwolf_test: FAIL: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: direwolf_test.sh TAVRIN SPLIT_WAV"
TAVRIN=$1
SPLIT_WAV=$2

if [ "${TAVRIN_DIREWOLF_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || fail "must run as root (for its own network namespace)"
  for tool in direwolf atest unshare ip; do
    command -v "$tool" >/dev/null ||
      fail "$tool is not installed (./dev.sh test installs direwolf, iproute2 and util-linux)"
  done
  unshare -n true || fail "cannot create a network namespace"
  TAVRIN_DIREWOLF_NETNS=1 exec unshare -n -- bash "$0" "$@"
fi

ip link set lo up || fail "cannot bring up loopback in the network namespace"

PORT=8001  # not Direwolf's default, so the AGWPORT line is proven to apply
RATE=44100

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

WORK=$(mktemp -d /tmp/tavrin-direwolf.XXXXXX) || fail "cannot create a temporary directory"
DIREWOLF_PID=
cleanup() {
  if [ -n "$DIREWOLF_PID" ]; then
    kill "$DIREWOLF_PID" 2>/dev/null
    wait "$DIREWOLF_PID" 2>/dev/null
  fi
}
trap cleanup EXIT

# atest colours its output whatever it is written to.
strip_colour() { sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$@"; }

# Prints the logs and what was decoded, then fails. The directory is kept.
fail_with_logs() {
  echo "---- Direwolf's log ($WORK/direwolf.log) ----" >&2
  cat "$WORK/direwolf.log" >&2
  for channel in 0 1; do
    if [ -f "$WORK/atest$channel.txt" ]; then
      echo "---- atest on channel $channel ----" >&2
      strip_colour "$WORK/atest$channel.txt" >&2
    fi
  done
  fail "$@"
}

cd "$WORK" || fail "cannot enter $WORK"

# Direwolf cuts the device name at 29 characters: keep the file name short.
cat >direwolf.conf <<EOF
ADEVICE stdin file:FILE=tx.raw,FORMAT=raw
ARATE $RATE
ACHANNELS 2
CHANNEL 0
MYCALL N0CALL
MODEM 1200
PERSIST 255
CHANNEL 1
MYCALL N0CALL
MODEM 1200
PERSIST 255
AGWPORT $PORT
KISSPORT 0
EOF

# Receive audio comes from a FIFO held open and never written, so the
# receiver sleeps instead of decoding silence.
mkfifo rx.fifo || fail "cannot create a FIFO"
exec 3<>rx.fifo
direwolf -t 0 -c direwolf.conf <&3 >direwolf.log 2>&1 &
DIREWOLF_PID=$!

# Ready once its AGW socket listens; a probe connection would take one of its
# client slots. In /proc/net/tcp the port is hex and LISTEN is state 0A.
listen_pattern=$(printf ':%04X 00000000:0000 0A' "$PORT")
for ((i = 0; ; i++)); do
  grep -q "$listen_pattern" /proc/net/tcp && break
  kill -0 "$DIREWOLF_PID" 2>/dev/null || fail_with_logs "Direwolf exited during start-up"
  ((i < 100)) || fail_with_logs "Direwolf did not listen on port $PORT within 10 s"
  sleep 0.1
done

# Direwolf logs each frame it transmits as "[0L] ...".
transmitted() { grep -c '^\[[0-9]*L\] ' direwolf.log; }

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
    fail_with_logs "case $n ($options): tavrin exited $status with output: $(cat tavrin.out)"
  fi
  echo "[0] $frame" >>"expected$channel.txt"
  for ((i = 0; $(transmitted) < n; i++)); do
    ((i < 50)) || fail_with_logs "case $n ($options): Direwolf transmitted nothing within 5 s"
    sleep 0.1
  done
done

# The audio is written as the frame goes out; wait until the file has stopped
# growing, then stop Direwolf so nothing more can be added.
last_size=-1
for ((stable = 0, i = 0; stable < 3; i++)); do
  ((i < 50)) || fail_with_logs "the transmit audio kept growing"
  size=$(stat -c %s tx.raw 2>/dev/null || echo 0)
  if [ "$size" = "$last_size" ]; then stable=$((stable + 1)); else stable=0; fi
  last_size=$size
  sleep 0.1
done
kill -INT "$DIREWOLF_PID"
wait "$DIREWOLF_PID"
DIREWOLF_PID=
[ "$(transmitted)" -eq "$n" ] || fail_with_logs "Direwolf transmitted $(transmitted) frames, not $n"

# atest decodes the first channel of a WAV file only: one mono file per
# channel. It prints each frame it decodes as "[0] SRC>DST,DIGI...:info".
"$SPLIT_WAV" tx.raw "$RATE" channel0.wav channel1.wav || fail_with_logs "cannot split tx.raw"
different=0
for channel in 0 1; do
  atest "channel$channel.wav" >"atest$channel.txt" 2>&1 || fail_with_logs "atest failed on channel $channel"
  strip_colour "atest$channel.txt" | grep '^\[[0-9]*\] ' >"decoded$channel.txt"
  diff -u --label expected --label "decoded on channel $channel" \
    "expected$channel.txt" "decoded$channel.txt" >&2 || different=1
done
[ "$different" -eq 0 ] || fail_with_logs "the frames on the air differ from the frames sent"

cd / && rm -rf "$WORK"
echo "direwolf_test: $n frames sent, $n decoded as expected"
