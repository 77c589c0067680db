# SPDX-License-Identifier: MIT
# Shared by the tests that put frames on the air through a real Direwolf.
# Direwolf gets no sound card: receive audio comes from a FIFO held open and
# never written, transmit audio goes into a raw file, and Direwolf's own
# atest decodes that file afterwards. Source it, then call dw_isolate first.
#
# Direwolf listens on every address, so each test runs in private network
# and mount namespaces: only loopback is up, and /run/lock is a fresh tmpfs,
# so lock files of a test never touch the host's.

DW_NAME=${DW_NAME:-direwolf}
DW_RATE=44100
DW_PID=
DW_WORK=

fail() {
  echo "$DW_NAME: FAIL: $*" >&2
  exit 1
}

# atest colours its output whatever it is written to.
strip_colour() { sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$@"; }

# dw_isolate SCRIPT ARGS...: re-runs SCRIPT inside the namespaces, then
# brings up loopback there and makes the work directory $DW_WORK.
dw_isolate() {
  if [ "${TAVRIN_DIREWOLF_NETNS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || fail "must run as root (for its own network namespace)"
    local tool
    for tool in direwolf atest unshare ip flock; do
      command -v "$tool" >/dev/null ||
        fail "$tool is not installed (./dev.sh test installs direwolf, iproute2 and util-linux)"
    done
    unshare -n -m true || fail "cannot create network and mount namespaces"
    TAVRIN_DIREWOLF_NETNS=1 exec unshare -n -m -- bash "$@"
  fi
  ip link set lo up || fail "cannot bring up loopback in the network namespace"
  { mkdir -p /run/lock && mount -t tmpfs tmpfs /run/lock; } || fail "cannot mount a tmpfs on /run/lock"
  # shellcheck disable=SC2034 # for the scripts that source this file
  DW_WORK=$(mktemp -d "/tmp/tavrin-$DW_NAME.XXXXXX") || fail "cannot create a temporary directory"
  trap dw_kill EXIT
}

dw_kill() {
  if [ -n "$DW_PID" ]; then
    kill "$DW_PID" 2>/dev/null
    wait "$DW_PID" 2>/dev/null
    DW_PID=
  fi
}

# dw_config RADIOS PORT: a configuration with RADIOS radio channels (1 or 2)
# on one stereo sound card whose audio goes to tx.raw in the current
# directory, and the AGWPE interface on PORT.
dw_config() {
  local radios=$1 port=$2 channel
  printf 'ADEVICE stdin file:FILE=tx.raw,FORMAT=raw\nARATE %s\nACHANNELS 2\n' "$DW_RATE"
  for ((channel = 0; channel < radios; channel++)); do
    printf 'CHANNEL %d\nMYCALL N0CALL\nMODEM 1200\nPERSIST 255\n' "$channel"
  done
  printf 'AGWPORT %s\nKISSPORT 0\n' "$port"
}

# dw_config_from TEXT_FILE: a configuration for a sound card, turned into
# one that writes its audio to tx.raw in the current directory. Only the
# ADEVICE line changes; the audio must be stereo (ACHANNELS 2), because
# split-wav takes the two channels apart.
dw_config_from() {
  grep -q '^ADEVICE ' "$1" || fail "the configuration has no ADEVICE line"
  grep -q '^ACHANNELS 2$' "$1" || fail "the configuration lacks ACHANNELS 2"
  grep -q '^ARATE ' "$1" && ! grep -q "^ARATE $DW_RATE\$" "$1" &&
    fail "the configuration's ARATE is not $DW_RATE"
  # Direwolf cuts the device name at 29 characters: keep the file name short.
  sed 's/^ADEVICE .*/ADEVICE stdin file:FILE=tx.raw,FORMAT=raw/' "$1"
}

# dw_start CONF PORT: starts Direwolf in the current directory and returns
# once its AGW socket listens on PORT. A probe connection would take one of
# its client slots, so readiness is read from /proc/net/tcp (port in hex,
# LISTEN is state 0A).
dw_start() {
  local conf=$1 port=$2 i pattern
  rm -f tx.raw rx.fifo direwolf.log
  mkfifo rx.fifo || fail "cannot create a FIFO"
  exec 3<>rx.fifo
  direwolf -t 0 -c "$conf" <&3 >direwolf.log 2>&1 &
  DW_PID=$!
  exec 3<&-
  pattern=$(printf ':%04X 00000000:0000 0A' "$port")
  for ((i = 0; ; i++)); do
    grep -q "$pattern" /proc/net/tcp && return 0
    kill -0 "$DW_PID" 2>/dev/null || dw_fail "Direwolf exited during start-up"
    ((i < 100)) || dw_fail "Direwolf did not listen on port $port within 10 s"
    sleep 0.1
  done
}

# Direwolf logs each frame it transmits as "[0L] SRC>DST...".
dw_transmitted() { grep -c '^\[[0-9]*L\] ' direwolf.log; }

# dw_wait_transmitted N SECONDS: waits until Direwolf has transmitted N frames.
dw_wait_transmitted() {
  local i
  for ((i = 0; $(dw_transmitted) < $1; i++)); do
    ((i < $2 * 10)) || return 1
    sleep 0.1
  done
}

# dw_stop: waits until the transmit audio has stopped growing, then stops
# Direwolf so nothing more can be added.
dw_stop() {
  local last_size=-1 size stable i
  for ((stable = 0, i = 0; stable < 3; i++)); do
    ((i < 300)) || dw_fail "the transmit audio kept growing"
    size=$(stat -c %s tx.raw 2>/dev/null || echo 0)
    if [ "$size" = "$last_size" ]; then stable=$((stable + 1)); else stable=0; fi
    last_size=$size
    sleep 0.1
  done
  kill -INT "$DW_PID"
  wait "$DW_PID"
  DW_PID=
}

# dw_decode SPLIT_WAV: decodes what went on the air into decoded0.txt and
# decoded1.txt, one frame a line as atest prints it: "[0] SRC>DST,DIGI...:info"
# (atest decodes the first channel of a WAV file only: one mono file per
# channel; its "[0]" is the channel of that file, always 0).
dw_decode() {
  local channel
  "$1" tx.raw "$DW_RATE" channel0.wav channel1.wav || dw_fail "cannot split tx.raw"
  for channel in 0 1; do
    atest "channel$channel.wav" >"atest$channel.txt" 2>&1 || dw_fail "atest failed on channel $channel"
    strip_colour "atest$channel.txt" | grep '^\[[0-9]*\] ' >"decoded$channel.txt"
  done
}

# dw_on_air: the decoded frames in the order Direwolf transmitted them, in
# the monitor form "SRC>DST,DIGI...:info". Direwolf's log gives the channel
# of each transmission in turn; atest's files give the frames themselves.
dw_on_air() {
  local channel line
  local -a next=(1 1)
  grep -o '^\[[0-9]*L\]' direwolf.log | tr -d 'L[]' | while read -r channel; do
    [ "$channel" = 0 ] || [ "$channel" = 1 ] || { echo "(a frame on channel $channel)"; continue; }
    line=$(sed -n "${next[$channel]}p" "decoded$channel.txt")
    next[channel]=$((next[channel] + 1))
    echo "${line#\[*\] }"
  done
  # A frame decoded with no transmission logged for it shows as well.
  for channel in 0 1; do
    [ "$(grep -c "^\[${channel}L\] " direwolf.log)" -eq "$(wc -l <"decoded$channel.txt")" ] ||
      echo "(channel $channel: $(wc -l <"decoded$channel.txt") frames decoded)"
  done
}

# Prints Direwolf's log and what atest made of the audio, then fails. The
# work directory is kept.
dw_fail() {
  local channel
  echo "---- Direwolf's log ($PWD/direwolf.log) ----" >&2
  cat direwolf.log >&2
  for channel in 0 1; do
    if [ -f "atest$channel.txt" ]; then
      echo "---- atest on channel $channel ----" >&2
      strip_colour "atest$channel.txt" >&2
    fi
  done
  fail "$@"
}
