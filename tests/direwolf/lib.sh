# SPDX-License-Identifier: MIT
# Shared by the tests that put frames on the air through a real Direwolf.
# Direwolf gets no sound card: receive audio comes from a FIFO held open and
# never written, transmit audio goes into a raw file, and Direwolf's own
# atest decodes that file afterwards. Source it, then call dw_isolate first.
# A test that plays other stations' frames to Direwolf sets DW_AUDIO_PORT
# and DW_PLAY_UDP (dw_play): the receive audio then comes over UDP.
#
# Direwolf listens on every address, so each test runs in private network
# and mount namespaces: only loopback is up, and /run/lock and the senders'
# lock directory /run/tavrin are fresh tmpfs, so lock files of a test never
# touch the host's.

# The fenced blocks of the documentation (markdown_blocks).
# shellcheck source=../../tools/markdown-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/markdown-lib.sh"

DW_NAME=${DW_NAME:-direwolf}
DW_RATE=44100
DW_PID=
DW_WORK=
# The channels of the sound card's audio: 2 (stereo) unless a configuration
# from the documentation says 1 (dw_config_from).
DW_CHANNELS=2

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
  local dir
  for dir in /run/lock /run/tavrin; do
    { mkdir -p "$dir" && mount -t tmpfs tmpfs "$dir"; } || fail "cannot mount a tmpfs on $dir"
  done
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
  printf '%s\nARATE %s\nACHANNELS 2\n' "$(dw_adevice)" "$DW_RATE"
  for ((channel = 0; channel < radios; channel++)); do
    printf 'CHANNEL %d\nMYCALL N0CALL\nMODEM 1200\nPERSIST 255\n' "$channel"
  done
  printf 'AGWPORT %s\nKISSPORT 0\n' "$port"
}

# dw_config_from TEXT_FILE: a configuration for a sound card, turned into
# one that writes its audio to tx.raw in the current directory. Only the
# ADEVICE line changes. Its ACHANNELS line, 1 (mono) or 2 (stereo), sets
# DW_CHANNELS, the channels split-wav takes apart.
dw_config_from() {
  grep -q '^ADEVICE ' "$1" || fail "the configuration has no ADEVICE line"
  DW_CHANNELS=$(sed -n 's/^ACHANNELS \([12]\)$/\1/p' "$1")
  [ "$DW_CHANNELS" = 1 ] || [ "$DW_CHANNELS" = 2 ] || fail "the configuration lacks ACHANNELS 1 or 2"
  grep -q '^ARATE ' "$1" && ! grep -q "^ARATE $DW_RATE\$" "$1" &&
    fail "the configuration's ARATE is not $DW_RATE"
  sed "s/^ADEVICE .*/$(dw_adevice)/" "$1"
}

# The ADEVICE line: receive audio from stdin, or from UDP port DW_AUDIO_PORT
# when it is set; transmit audio into tx.raw. Direwolf cuts a device name at
# 29 characters: keep the file name short.
dw_adevice() {
  local input=stdin
  [ -z "${DW_AUDIO_PORT:-}" ] || input=udp:$DW_AUDIO_PORT
  echo "ADEVICE $input file:FILE=tx.raw,FORMAT=raw"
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
    grep -q "$pattern" /proc/net/tcp && dw_audio_bound && return 0
    kill -0 "$DW_PID" 2>/dev/null || dw_fail "Direwolf exited during start-up"
    ((i < 100)) || dw_fail "Direwolf did not listen on port $port within 10 s"
    sleep 0.1
  done
}

# Whether Direwolf's UDP audio input is bound, when it has one.
dw_audio_bound() {
  [ -z "${DW_AUDIO_PORT:-}" ] || grep -q "$(printf ':%04X 00000000:0000 07' "$DW_AUDIO_PORT")" /proc/net/udp
}

# dw_frame_audio FRAME WAV: FRAME ("SRC>DST,DIGI...:info", a used digipeater
# marked with "*") as gen_packets makes its sound, in WAV. The frame is
# written with no line end, which gen_packets would keep in the info.
dw_frame_audio() {
  { printf '%s' "$1" >"$2.txt" && gen_packets -r "$DW_RATE" -o "$2" "$2.txt" >/dev/null 2>&1; } ||
    dw_fail "gen_packets cannot make $1"
}

# dw_play WAV: plays WAV to Direwolf's receiver in real time (play-udp),
# then a second of silence.
dw_play() { "$DW_PLAY_UDP" "$1" "$DW_AUDIO_PORT" || dw_fail "cannot play $1"; }

# dw_answer AUDIO: plays AUDIO in as another station's answer to the frame
# Direwolf has just transmitted, after a station's turnaround: Direwolf 1.7
# does not listen while it transmits, into a file too, so an answer played
# in at once would never be heard.
dw_answer() {
  sleep 2
  dw_play "$1"
}

# dw_acks_from_addressees: until killed, the addressee of each APRS message
# with a number (":ADDRESSEE:text{ID") that Direwolf transmits answers it
# as an APRS station would, with ":SENDER   :ackID", played in (dw_play).
# Run it in the background: killed (TERM), it ends once an ack being played
# is over, so none is left playing to the next Direwolf.
dw_acks_from_addressees() {
  local seen=0 n frame info addressee logged
  trap 'exit 0' TERM
  while sleep 0.2; do
    mapfile -t logged < <(sed -n 's/^\[[0-9]*L\] //p' direwolf.log)
    for ((n = seen; n < ${#logged[@]}; n++)); do
      frame=${logged[$n]} info=${logged[$n]#*:}
      [[ "$info" =~ ^:([^:]{9}):.*\{([A-Za-z0-9]{1,5})$ ]] || continue
      addressee=${BASH_REMATCH[1]%% *}
      dw_frame_audio "$addressee>APZTAV::$(printf '%-9s' "${frame%%>*}"):ack${BASH_REMATCH[2]}" "ack$n.wav"
      dw_answer "ack$n.wav"
    done
    seen=${#logged[@]}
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

# dw_decode SPLIT_WAV: decodes what went on the air into decoded0.txt (and
# decoded1.txt in stereo), one frame a line as atest prints it:
# "[0] SRC>DST,DIGI...:info" (atest decodes the first channel of a WAV file
# only: one mono file per channel; its "[0]" is the channel of that file,
# always 0).
dw_channels() { seq 0 $((DW_CHANNELS - 1)); }
dw_decode() {
  local channel wavs=()
  for channel in $(dw_channels); do wavs+=("channel$channel.wav"); done
  "$1" tx.raw "$DW_RATE" "${wavs[@]}" || dw_fail "cannot split tx.raw"
  for channel in $(dw_channels); do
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
    [ -f "decoded$channel.txt" ] || { echo "(a frame on channel $channel)"; continue; }
    line=$(sed -n "${next[$channel]}p" "decoded$channel.txt")
    next[channel]=$((next[channel] + 1))
    echo "${line#\[*\] }"
  done
  # A frame decoded with no transmission logged for it shows as well.
  for channel in $(dw_channels); do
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

# ---- Examples from the documentation --------------------------------------
# A documented example is a ```sh block followed by a ```text block: the
# frames it puts on the air, one a line in Direwolf's monitor form
# "SRC>DST,DIGI...:info". Two more kinds of block may follow it:
# - ```text decode_aprs: what Direwolf's APRS decoder (decode_aprs) prints
#   for those frames, every line but the blank ones and the frames it echoes.
#   A line that ends in ", …" stands for a line that begins with what comes
#   before the "…": the cut leaves out names that Direwolf versions give
#   differently. Marked with a version (```text decode_aprs 1.7), a block
#   holds for that Direwolf only.
# - ```text js-aprs-fap: the fields a second decoder, js-aprs-fap, reads
#   from each frame, as aprs-parser/fields.js prints them.

# dw_readme_config README CHANNELS: prints the configuration of the README's
# Direwolf section for CHANNELS audio channels (its one block with an
# AGWPORT line and "ACHANNELS CHANNELS") made to write its audio to a file,
# and sets DW_PORT to its AGWPORT and DW_CHANNELS to CHANNELS.
dw_readme_config() {
  local confs channels=$2
  [ -d readme-direwolf ] || markdown_blocks "$1" Direwolf readme-direwolf
  mapfile -t confs < <(grep -l '^AGWPORT ' readme-direwolf/* 2>/dev/null | xargs -r grep -lx "ACHANNELS $channels")
  [ ${#confs[@]} -eq 1 ] ||
    fail "the README's Direwolf section must hold one block with an AGWPORT line and ACHANNELS $channels"
  DW_PORT=$(sed -n 's/^AGWPORT \([0-9]*\)$/\1/p' "${confs[0]}")
  [ -n "$DW_PORT" ] || fail "cannot read the AGWPORT of the README's configuration"
  dw_config_from "${confs[0]}"
}

# dw_run_example DIR LABEL SCRIPT EXPECTED CONF SPLIT_WAV: in a new directory
# DIR under the current one, starts Direwolf with CONF (AGW port $DW_PORT),
# runs SCRIPT with sh -e and $DW_BIN first on PATH, and compares the frames
# decoded from the audio (DIR/on-air.txt) with EXPECTED. Shows the
# difference and returns 1 when they differ; fails when SCRIPT fails. LABEL
# names the example in what it shows. With DW_AUDIO_PORT set, the
# addressee of each message with a number acknowledges it
# (dw_acks_from_addressees) while SCRIPT runs.
dw_run_example() {
  local dir=$1 label=$2 script=$3 expected=$4 conf=$5 split_wav=$6 status answering=
  { mkdir -p "$dir" && pushd "$dir" >/dev/null; } || fail "cannot make $dir"
  dw_start "$conf" "$DW_PORT"
  if [ -n "${DW_AUDIO_PORT:-}" ]; then
    dw_acks_from_addressees &
    answering=$!
  fi
  PATH="$DW_BIN:$PATH" timeout 30 sh -e "$script" </dev/null >sh.out 2>&1
  status=$?
  [ -z "$answering" ] || { kill "$answering"; wait "$answering" 2>/dev/null; }
  [ "$status" -eq 0 ] || dw_fail "$label exited $status: $(cat sh.out)"$'\n'"$(cat "$script")"
  # Then a moment longer, so a frame too many would show as well.
  dw_wait_transmitted "$(grep -c . "$expected")" 10
  sleep 0.5
  dw_stop
  dw_decode "$split_wav"
  dw_on_air >on-air.txt
  status=0
  if ! diff -u --label "$label, as documented" --label "on the air" "$expected" on-air.txt >&2; then
    echo "$DW_NAME: $label differs from its text block:" >&2
    cat "$script" >&2
    status=1
  fi
  popd >/dev/null || fail "cannot leave $dir"
  return "$status"
}

# dw_check_aprs DIR LABEL EXPECTED: what decode_aprs makes of the frames in
# DIR/on-air.txt (all of it in DIR/aprs.txt), without its blank lines and
# the frames it echoes, must be EXPECTED line by line; a line of EXPECTED
# that ends in ", …" matches a line that begins with it up to the "…". Shows
# the difference and returns 1 otherwise.
dw_check_aprs() {
  local dir=$1 label=$2 expected=$3
  dw_decode_aprs "$dir"
  awk 'NR == FNR { want[FNR] = $0; next }
         { cut = want[FNR]
           if (sub(/, …$/, ", ", cut) && index($0, cut) == 1) $0 = want[FNR]
           print }' "$expected" "$dir/aprs-lines.txt" >"$dir/aprs-compared.txt"
  diff -u --label "$label, decode_aprs as documented" --label "decode_aprs" "$expected" "$dir/aprs-compared.txt" >&2 &&
    return 0
  echo "$DW_NAME: $label: decode_aprs differs from its block; all it printed:" >&2
  sed 's/^/  /' "$dir/aprs.txt" >&2
  return 1
}
# dw_decode_aprs DIR: DIR/aprs.txt, what decode_aprs prints for the frames
# of DIR/on-air.txt, and DIR/aprs-lines.txt, the lines of it that a block
# shows.
dw_decode_aprs() {
  decode_aprs <"$1/on-air.txt" 2>&1 | strip_colour >"$1/aprs.txt"
  awk 'NR == FNR { frame[$0] = 1; next } $0 != "" && !($0 in frame)' "$1/on-air.txt" "$1/aprs.txt" \
    >"$1/aprs-lines.txt"
}

# dw_check_fields DIR LABEL EXPECTED: what js-aprs-fap reads from the frames
# in DIR/on-air.txt (DIR/fields.txt) must be EXPECTED. Needs DW_APRS_PARSER,
# the directory whose node_modules holds the pinned js-aprs-fap,
# DW_APRS_FIELDS, the script that prints the fields, and DW_APRS_NOW, the
# instant (seconds since the epoch) that the parser takes for now.
dw_check_fields() {
  local dir=$1 label=$2 expected=$3
  dw_read_fields "$dir" "$label"
  diff -u --label "$label, js-aprs-fap as documented" --label "js-aprs-fap" "$expected" "$dir/fields.txt" >&2 &&
    return 0
  echo "$DW_NAME: $label: the fields js-aprs-fap reads differ from its block" >&2
  return 1
}
dw_read_fields() {
  NODE_PATH=$DW_APRS_PARSER/node_modules node "$DW_APRS_FIELDS" --now="$DW_APRS_NOW" <"$1/on-air.txt" >"$1/fields.txt" 2>&1 ||
    { cat "$1/fields.txt" >&2; fail "$2: js-aprs-fap failed"; }
}

# The Direwolf version that a decode_aprs block may be marked with
# ("text decode_aprs 1.6"): major and minor of the installed package.
dw_version() {
  dpkg-query -W -f='${Version}' direwolf 2>/dev/null | sed -n 's/^\([0-9]*\.[0-9]*\).*/\1/p'
}

# dw_prove DIR LABEL SCRIPT EXPECTED APRS FIELDS: runs an example
# (dw_run_example, with $DW_CONF and $DW_SPLIT_WAV), then checks decode_aprs
# against the block APRS and js-aprs-fap against the block FIELDS, each when
# given (not empty); without them, what decode_aprs prints is in
# DIR/aprs.txt and aprs-lines.txt all the same, and what js-aprs-fap reads in DIR/fields.txt
# where DW_APRS_FIELDS is set. Returns 1 when anything differed.
dw_prove() {
  local dir=$1 label=$2 script=$3 expected=$4 aprs=$5 fields=$6 status=0
  dw_run_example "$dir" "$label" "$script" "$expected" "$DW_CONF" "$DW_SPLIT_WAV" || status=1
  if [ -n "$aprs" ]; then dw_check_aprs "$dir" "$label" "$aprs" || status=1; else dw_decode_aprs "$dir"; fi
  if [ -n "$fields" ]; then
    dw_check_fields "$dir" "$label" "$fields" || status=1
  elif [ -n "${DW_APRS_FIELDS:-}" ]; then
    dw_read_fields "$dir" "$label"
  fi
  return "$status"
}
# dw_lacking LABEL DECODER OUTPUT: notes in DW_WORK/no-DECODER that the
# example LABEL has no DECODER block, with what DECODER printed (OUTPUT).
dw_lacking() {
  { echo "$1 has no $2 block; $2 printed:"; sed 's/^/  /' "$3"; } >>"$DW_WORK/no-$2"
}

# The callsign N0CALL swapped for $DW_OTHER_CALL, of another length.
dw_other_call() { sed "s/N0CALL/$DW_OTHER_CALL/g"; }

# Frames in the monitor form with the addressee of each APRS message (an
# information field that begins with ":") padded anew to 9 characters.
dw_pad_addressees() {
  awk '{ colon = index($0, ":"); info = substr($0, colon + 1)
         if (substr(info, 1, 1) == ":" && (end = index(substr(info, 2), ":")) > 0) {
           addressee = substr(info, 2, end - 1); sub(/ +$/, "", addressee)
           $0 = substr($0, 1, colon) ":" sprintf("%-9s", addressee) substr(info, end + 1)
         }
         print }'
}

# dw_run_examples DIR CONF SPLIT_WAV: proves each example of the blocks in
# DIR (markdown_blocks) with dw_prove: its frames, and the decode_aprs and
# js-aprs-fap blocks that follow it. An unmarked decode_aprs block holds for
# every Direwolf, one marked with a version for that version only; one at
# most may hold for the Direwolf here (DW_VERSION). Blocks of other
# languages are for the reader only. With DW_OTHER_CALL set, an example
# that sends an APRS message runs once more with N0CALL swapped for it in
# every block, the addressees of its frames padded anew: padding written
# for one length of callsign shows there. Sets DW_EXAMPLES to the number
# of examples, DW_INTERPRETED and DW_PARSED to the number of them with a
# decode_aprs block for this Direwolf and with a js-aprs-fap block (of
# those without, DW_WORK/no-decode_aprs and no-js-aprs-fap show what the
# decoders printed: dw_lacking),
# DW_RERUN to the number run with the other callsign, and DW_FAILED to 1
# when anything differed. With DW_ONLY set, only the examples of the
# section titled DW_ONLY run (and count); DW_TITLES lists every section
# with an example.
# shellcheck disable=SC2034 # the DW_ counts are read by the scripts that source this file
dw_run_examples() {
  local dir blocks i block next number expected title label aprs fields other ordinal=0
  dir=$(realpath "$1") DW_CONF=$(realpath "$2") DW_SPLIT_WAV=$3 DW_VERSION=$(dw_version)
  mapfile -t blocks < <(ls "$dir"/[0-9]* 2>/dev/null)
  DW_EXAMPLES=0 DW_INTERPRETED=0 DW_PARSED=0 DW_RERUN=0 DW_FAILED=0 DW_TITLES=()
  for ((i = 0; i < ${#blocks[@]}; i++)); do
    block=${blocks[$i]}
    case "$block" in
      *.sh) ;;
      *.text | *.text-decode_aprs* | *.text-js-aprs-fap) fail "$(basename "$block"): a text block that follows no sh block" ;;
      *) continue ;;
    esac
    expected=${blocks[$((i + 1))]:-}
    [[ "$expected" == *.text ]] || fail "$(basename "$block"): an sh block not followed by a text block"
    i=$((i + 1))
    ordinal=$((ordinal + 1))
    number=$(basename "$block") number=${number%%.*}
    title=$(awk -v n="$number" '$1 == n { print substr($0, 4) }' "$dir/titles")
    DW_TITLES+=("$title")
    label="example $ordinal ($title)"
    aprs='' fields=''
    while next=${blocks[$((i + 1))]:-} && [[ "$next" == *.text-decode_aprs* || "$next" == *.text-js-aprs-fap ]]; do
      i=$((i + 1))
      case $next in
        *.text-js-aprs-fap)
          [ -z "$fields" ] || fail "$label has two js-aprs-fap blocks"
          fields=$next
          ;;
        *.text-decode_aprs | *.text-decode_aprs-"$DW_VERSION")
          [ -z "$aprs" ] || fail "$label has two decode_aprs blocks for Direwolf $DW_VERSION"
          aprs=$next
          ;;
        *) ;;  # for another Direwolf
      esac
    done
    [ -z "${DW_ONLY:-}" ] || [ "$title" = "$DW_ONLY" ] || continue
    DW_EXAMPLES=$((DW_EXAMPLES + 1))
    [ -z "$aprs" ] || DW_INTERPRETED=$((DW_INTERPRETED + 1))
    [ -z "$fields" ] || DW_PARSED=$((DW_PARSED + 1))
    dw_prove "run$ordinal" "$label" "$block" "$expected" "$aprs" "$fields" || DW_FAILED=1
    [ -n "$aprs" ] || dw_lacking "$label" decode_aprs "run$ordinal/aprs-lines.txt"
    [ -n "$fields" ] || [ -z "${DW_APRS_FIELDS:-}" ] || dw_lacking "$label" js-aprs-fap "run$ordinal/fields.txt"
    if [ -n "${DW_OTHER_CALL:-}" ] && grep -q '^[^:]*::' "$expected"; then
      DW_RERUN=$((DW_RERUN + 1))
      other=$PWD/run$ordinal-$DW_OTHER_CALL.blocks
      mkdir -p "$other" || fail "cannot make $other"
      dw_other_call <"$block" >"$other/script.sh"
      dw_other_call <"$expected" | dw_pad_addressees >"$other/frames.text"
      if [ -n "$aprs" ]; then dw_other_call <"$aprs" >"$other/decode_aprs.text"; fi
      if [ -n "$fields" ]; then dw_other_call <"$fields" >"$other/js-aprs-fap.text"; fi
      dw_prove "run$ordinal-$DW_OTHER_CALL" "$label with $DW_OTHER_CALL" "$other/script.sh" \
        "$other/frames.text" "${aprs:+$other/decode_aprs.text}" "${fields:+$other/js-aprs-fap.text}" ||
        DW_FAILED=1
    fi
  done
}
