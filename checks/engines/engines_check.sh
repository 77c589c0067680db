#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tavrin and tavrin-confirm against each packet engine a station may run,
# each frame checked on the air (README.md beside this file says what it
# proves and needs). QtSoundModem and LinBPQ are built from the tarballs in
# ENGINES (default ../shared/engines/ beside the project) in SCRATCH
# (default /tmp/tavrin-engines-check); Direwolf is Debian's. Each engine runs
# headless in network and mount namespaces with only loopback:
#   direwolf      Direwolf, its transmit audio in a file, its log read
#   qtsoundmodem  QtSoundModem with a private PulseAudio of two null sinks,
#                 its transmit audio recorded and decoded by Direwolf's atest
#   linbpq        LinBPQ (AGWLOOPMON=1) with a Direwolf behind it over
#                 KISS-TCP, whose log shows what went on the air
# One line a case: engine, case, the program's status and text, what went on
# the air, and the case's verdict; the last line is the run's verdict,
# "engines-check: passed ..." or "engines-check: FAILED ...".
#   checks/engines/engines_check.sh [--engines DIR] [--scratch DIR] [ENGINE [CASE...]]
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
project=$PWD
# shellcheck source=../../tools/agw-lib.sh
source tools/agw-lib.sh

engines_dir=$project/../shared/engines
scratch=/tmp/tavrin-engines-check
while [ $# -gt 0 ]; do
  case $1 in
    --engines) engines_dir=$2; shift 2 ;;
    --scratch) scratch=$2; shift 2 ;;
    *) break ;;
  esac
done
ENGINES=(direwolf qtsoundmodem linbpq)
chosen=("$@")
[ $# -gt 0 ] && ENGINES=("$1") && shift
CASES=("$@")

say() { echo "engines-check: $*"; }
die() {
  say "FAILED: $*" >&2
  exit 1
}

# ---- The cases ---------------------------------------------------------------
# Each row: the case, the program (tavrin or confirm, tavrin-confirm -v,
# with -w 5 unless the row gives its -w),
# its arguments after the addresses and the message, the source callsign,
# the message (its bytes; a number N is N bytes of text on standard input,
# past -m's 255), and per engine what must
# go on the air (on, or off: nothing) for a row of tavrin, whose statuses
# and texts never change. A row of tavrin-confirm must be
# true instead: status 0 when the frame went on the air, and when nothing
# did, a status other than 0 whose text names the engine's reason (its
# field: a grep -E pattern, / between alternatives; - where the engine sends
# it). On the air, status 7 passes too where its text names the engine's
# change (LinBPQ sends a frame for a port it lacks on its one port).
# frame-334 and frame-335 are AX.25 frames of 334 and 335 bytes (14 of
# addresses, control, PID, and the message), either side of LinBPQ's limit;
# data-500 and data-522, the edges of what QtSoundModem sends whole and
# what it sends cut to 500 bytes (the crash case is the next byte).
# Every row is sent with the callsign N0CALL to APZTAV unless it says so,
# and a tag in its message, so that what went on the air is found by it.
# A row with an answer is one that another station answers: once the frame
# is on the air, that frame (SRC>DST,PATH:info) is played to the engine's
# receiver, as the addressee's ack (--ack) or a digipeater's repeat
# (--heard) would be heard.
# Columns: case|program|args|from|message|direwolf|qtsoundmodem|linbpq|answer
CASE_TABLE=$(cat <<'ROWS'
plain|tavrin||N0CALL|Plain|on|on|on
confirm|confirm||N0CALL|Confirmed|-|-|-
path|tavrin|-d WIDE2-1|N0CALL|Path|on|off|on
confirm-path|confirm|-d WIDE2-1|N0CALL|Confirmed path|-|ignores/digipeater/path|-
lower|tavrin||n0call|Lower case|off|on|on
confirm-lower|confirm||n0call|Confirmed lower case|lower/refused|-|-
port|tavrin|-c 5|N0CALL|No such port|off|off|on
confirm-port|confirm|-c 5|N0CALL|Confirmed no such port|channel 5|channel 5|channel 5
long|tavrin||N0CALL|400|on|on|off
frame-334|tavrin||N0CALL|318|on|on|on
frame-335|tavrin||N0CALL|319|on|on|off
data-500|tavrin||N0CALL|500|on|on|off
data-522|tavrin||N0CALL|522|on|on|off
confirm-data-522|confirm||N0CALL|522|-|-|more than 400.*closes
confirm-long|confirm||N0CALL|400|-|-|not sent.*334
confirm-raw-path|confirm|--raw -d WIDE2-1|N0CALL|Confirmed raw path|-|-|-
confirm-ack|confirm|--ack --tries 1 -w 10|N0CALL|:N0CALL-9 :Engines ack{042|-|-|-|N0CALL-9>APZTAV::N0CALL   :ack042
confirm-heard|confirm|--heard --raw -w 10 -d WIDE2-1|N0CALL|Confirmed heard|-|-|-|N0CALL>APZTAV,K1DIG-1*,WIDE2*:Confirmed heard
ROWS
)
# The rows expected to change when tavrin-confirm learns an engine it does
# not know yet: none, as it tells each of these three by its answers.
CHANGES=()

# QtSoundModem dies on a frame of more data than it cuts: plain tavrin
# sends one once, and the check must see the engine gone and restart it.
CRASH_SIZE=523

# ---- Building ------------------------------------------------------------------
build_tavrin() {
  source tools/build-lib.sh
  quietly "$LOGS/engines-check-build.log" build_preset release || die "the build failed (see $LOGS/engines-check-build.log)"
  build_facts "$(preset_dir release)"
  TAVRIN=$TAVRIN_TOOL
  CONFIRM=$(dirname "$TAVRIN_TOOL")/tavrin-confirm
  [ -x "$CONFIRM" ] || die "no tavrin-confirm in the build"
}

# build_engine NAME TARBALL BINARY COMMAND...: unpacks TARBALL into SCRATCH
# and runs COMMAND there, unless BINARY is already built from it.
build_engine() {
  local name=$1 tarball=$2 binary=$3 dir
  shift 3
  [ -f "$tarball" ] || die "$name: no tarball at $tarball"
  dir=$scratch/$(basename "$tarball" .tar.gz)
  if [ -x "$dir/$binary" ] && [ "$dir/$binary" -nt "$tarball" ]; then
    echo "$dir/$binary"
    return
  fi
  rm -rf "$dir"
  mkdir -p "$scratch"
  tar -xzf "$tarball" -C "$scratch" || die "$name: cannot unpack $tarball"
  (cd "$dir" && "$@") >"$scratch/$name-build.log" 2>&1
  [ -x "$dir/$binary" ] || die "$name: the build failed (see $scratch/$name-build.log)"
  echo "$dir/$binary"
}
build_qtsoundmodem() {
  # The .pro file names DW9600.c; the file is dw9600.c.
  ln -sf dw9600.c DW9600.c && qmake && make -j"$(nproc)"
}
build_linbpq() {
  # The default target; its last step, setcap through sudo, fails as root
  # and is not needed.
  make -j"$(nproc)" || true
}

# ---- The engines ----------------------------------------------------------------
AGW_PORT=8000 KISS_PORT=8001
ENGINE_PID='' DW_PID='' PA_PID='' REC_PID=''
work=

# listening PORT: whether something listens on TCP PORT, IPv4 or IPv6
# (QtSoundModem listens on ::, LISTEN is 0A).
listening() { grep -qE "$(printf ':%04X 0+:0000 0A' "$1")" /proc/net/tcp /proc/net/tcp6 2>/dev/null; }
wait_listening() {
  local i
  for ((i = 0; i < ${2:-100}; i++)); do
    listening "$1" && return 0
    sleep 0.1
  done
  return 1
}

# start_direwolf AGWPORT: Direwolf with one mono channel, its transmit audio
# into tx.raw, its log in direwolf.log, the AGW interface on AGWPORT (0:
# none) and KISS-TCP on KISS_PORT.
start_direwolf() {
  cat >"$work/dw.conf" <<CONF
ADEVICE stdin file:FILE=tx.raw,FORMAT=raw
ARATE 44100
ACHANNELS 1
CHANNEL 0
MYCALL N0CALL
MODEM 1200
PERSIST 255
AGWPORT $1
KISSPORT $KISS_PORT
CONF
  rm -f "$work/rx.fifo"
  mkfifo "$work/rx.fifo"
  (cd "$work" && exec direwolf -t 0 -c dw.conf <>rx.fifo >direwolf.log 2>&1) &
  DW_PID=$!
  wait_listening "$KISS_PORT" || die "Direwolf did not listen (see $work/direwolf.log)"
  [ "$1" = 0 ] || wait_listening "$1" || die "Direwolf did not listen on $1"
}

start_qtsoundmodem() {
  export XDG_RUNTIME_DIR=$work/run HOME=$work/home
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  if [ -z "$PA_PID" ]; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --load=module-native-protocol-unix --load="module-null-sink sink_name=tx" \
      --load="module-null-sink sink_name=rx" >"$work/pulseaudio.log" 2>&1 &
    PA_PID=$!
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || die "PulseAudio did not start (see $work/pulseaudio.log)"
    { pactl set-default-sink tx && pactl set-default-source rx.monitor; } || die "cannot set PulseAudio's defaults"
    # The transmit sink's monitor, 12000 Hz mono, as raw samples.
    parec --device=tx.monitor --rate=12000 --channels=1 --format=s16le --raw >"$work/tx.raw" &
    REC_PID=$!
  fi
  # Its first start plans its FFTs, for a minute or more, and keeps the
  # plans (Wisdom=) in its configuration: the configuration it leaves is
  # kept in SCRATCH for the next run.
  if [ -s "$scratch/QtSoundModem.ini" ]; then
    cp "$scratch/QtSoundModem.ini" "$work/QtSoundModem.ini"
  elif [ ! -s "$work/QtSoundModem.ini" ]; then
    cat >"$work/QtSoundModem.ini" <<INI
[Init]
SoundMode=0
SndRXDeviceName=pulse
SndTXDeviceName=pulse
[AGWHost]
Server=1
Port=$AGW_PORT
[KISS]
Server=0
[Modem]
TxDelay1=500
INI
  fi
  # A longer lead-in than its 250 ms, for the audio path to settle.
  sed -i 's/^TxDelay1=.*/TxDelay1=500/' "$work/QtSoundModem.ini"
  (cd "$work" && QT_QPA_PLATFORM=offscreen exec "$QTSOUNDMODEM" nogui >>qtsoundmodem.log 2>&1) &
  ENGINE_PID=$!
  wait_listening "$AGW_PORT" 600 || die "QtSoundModem did not listen within 60 s (see $work/qtsoundmodem.log)"
  grep -q '^Wisdom=.' "$work/QtSoundModem.ini" && cp "$work/QtSoundModem.ini" "$scratch/QtSoundModem.ini"
  warm_up
}

# Warm-up frames until one shows on the air: the first of a fresh engine
# may be lost (LinBPQ's KISS-TCP link, QtSoundModem's audio path).
warm_up() {
  local i mark
  for ((i = 1; i <= 10; i++)); do
    mark=$(air_mark)
    "$TAVRIN" -i 127.0.0.1 -p "$AGW_PORT" -f N0CALL -t APZTAV -m "Warm-up $i" >/dev/null 2>&1
    sleep 3
    air_since "$mark" | grep -q 'N0CALL>APZTAV:Warm-up' && return 0
  done
  die "$engine: no warm-up frame went on the air"
}

start_linbpq() {
  cat >"$work/bpq32.cfg" <<CFG
SIMPLE
NODECALL=N0NODE
NODEALIAS=NODE
LOCATOR=NONE
AGWPORT=$AGW_PORT
AGWSESSIONS=10
AGWMASK=1
AGWLOOPMON=1
PORT
 ID=Direwolf KISS-TCP
 TYPE=ASYNC
 PROTOCOL=KISS
 IPADDR=127.0.0.1
 TCPPORT=$KISS_PORT
 CHANNEL=A
ENDPORT
CFG
  [ -n "$DW_PID" ] || start_direwolf 0
  (cd "$work" && exec "$LINBPQ" >>linbpq.log 2>&1) &
  ENGINE_PID=$!
  wait_listening "$AGW_PORT" || die "LinBPQ did not listen (see $work/linbpq.log)"
  warm_up
}

start_engine() {
  case $engine in
    direwolf) start_direwolf "$AGW_PORT"; ENGINE_PID=$DW_PID ;;
    qtsoundmodem) start_qtsoundmodem ;;
    linbpq) start_linbpq ;;
  esac
}

stop_all() {
  local pid
  for pid in "$ENGINE_PID" "$DW_PID" "$REC_PID" "$PA_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  ENGINE_PID='' DW_PID='' REC_PID='' PA_PID=''
}

# ---- What went on the air -----------------------------------------------------
# air_mark: where the record of the air stands now; air_since MARK: the
# frames put on the air since, one a line "SRC>DST,PATH:info".
air_mark() {
  if [ "$engine" = qtsoundmodem ]; then stat -c %s "$work/tx.raw"; else wc -l <"$work/direwolf.log"; fi
}
air_since() {
  if [ "$engine" = qtsoundmodem ]; then
    local size
    tail -c +"$(($1 + 1))" "$work/tx.raw" >"$work/part.raw"
    size=$(stat -c %s "$work/part.raw")
    wav_header "$size" 12000 >"$work/part.wav"
    cat "$work/part.raw" >>"$work/part.wav"
    atest "$work/part.wav" 2>&1 | sed 's/\x1b\[[0-9;]*[A-Za-z]//g' | sed -n 's/^\[[0-9]*\] //p'
  else
    tail -n +"$(($1 + 1))" "$work/direwolf.log" | sed -n 's/^\[[0-9]*L\] //p'
  fi
}

# le32 N, le16 N: N's bytes, little-endian.
le32() { printf '%b' "$(printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
le16() { printf '%b' "$(printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
# wav_header BYTES RATE: the 44-byte header of mono 16-bit samples.
wav_header() {
  printf RIFF; le32 $(($1 + 36)); printf 'WAVEfmt '; le32 16; le16 1; le16 1; le32 "$2"; le32 $(($2 * 2)); le16 2
  le16 16; printf data; le32 "$1"
}

# ---- One case -------------------------------------------------------------------
failures=()
lines=0

# The engine's field of a row, / made |.
engine_field() {
  local field
  case $engine in
    direwolf) field=6 ;;
    qtsoundmodem) field=7 ;;
    linbpq) field=8 ;;
  esac
  cut -d'|' -f"$field" <<<"$1" | tr / '|'
}

# hear FRAME: FRAME (SRC>DST,PATH:info) played to the engine's receiver at
# 1200 bit/s: Direwolf's (for LinBPQ, the Direwolf behind it) audio on its
# standard input, QtSoundModem's receive sink.
hear() {
  printf '%s' "$1" >"$work/answer.txt"
  gen_packets -r 44100 -o "$work/answer.wav" "$work/answer.txt" >/dev/null 2>&1 || die "gen_packets failed"
  if [ "$engine" = qtsoundmodem ]; then
    paplay --device=rx "$work/answer.wav" || die "cannot play to QtSoundModem"
  else
    # The samples after the header, and a second of silence to end the frame.
    { tail -c +45 "$work/answer.wav" && head -c 88200 /dev/zero; } >"$work/rx.fifo"
  fi
}

# answer_when_sent MARK TAG FRAME: FRAME heard once a frame with TAG went on
# the air after MARK (within 20 s; else nothing), 2 s after it is logged:
# as another station answers, once the transmission is over (Direwolf 1.7
# hears nothing while it transmits, and logs the frame as it begins).
answer_when_sent() {
  local i
  for ((i = 0; i < 200; i++)); do
    air_since "$1" | grep -qF ":$2" && { sleep 2; hear "$3"; return; }
    sleep 0.1
  done
}

run_case() {
  local row=$1 name program args from message expect answer tag text status mark air on verdict note=''
  IFS='|' read -r name program args from message _ _ _ answer <<<"$row"
  expect=$(engine_field "$row")
  local -a command=("$TAVRIN")
  if [ "$program" != tavrin ]; then
    command=("$CONFIRM" -v)
    # Waiting 5 s, unless the row says how long.
    [[ " $args " == *" -w "* ]] || command+=(-w 5)
  fi
  # shellcheck disable=SC2206 # the row's words
  command+=(-i 127.0.0.1 -p "$AGW_PORT" -f "$from" -t APZTAV $args)
  mark=$(air_mark)
  status=0
  if [[ $message =~ ^[0-9]+$ ]]; then
    tag="$name $(head -c "$message" /dev/zero | tr '\0' x)"
    tag=${tag:0:$message}
    text=$(printf '%s' "$tag" | "${command[@]}" 2>&1) || status=$?
  else
    tag="$message"
    local answerer=''
    if [ -n "$answer" ]; then
      answer_when_sent "$mark" "$tag" "$answer" &
      answerer=$!
    fi
    text=$("${command[@]}" -m "$tag" 2>&1) || status=$?
    [ -z "$answerer" ] || wait "$answerer"
  fi
  # What the air got: the frame's audio or log line, once it has had the
  # time to go out at 1200 bit/s. A long message is found by its start, the
  # row's name, as an engine may send it cut (Direwolf 1.6 at 511 bytes of
  # text).
  sleep $((3 + ${#tag} * 8 / 1200))
  local key=$tag
  [[ ! $message =~ ^[0-9]+$ ]] || key="$name "
  air=$(air_since "$mark" | grep -F ":$key" | head -n 1)
  on=off
  [ -n "$air" ] && on=on
  if [ "$program" = tavrin ]; then
    if [ "$status" -ne 0 ]; then verdict="FAIL (tavrin's status)"
    elif [ "$on" != "$expect" ]; then verdict="FAIL (expected $expect the air)"
    else verdict=ok; fi
  elif [ "$on" = on ]; then
    # Status 7: transmitted, and the text names what the engine changed;
    # the only true answer where the message went out changed.
    local changed=7
    [ "${air#*:}" != "$tag" ] || changed="0|7"
    if [ "$status" -eq 0 ] && [ "$changed" != 7 ]; then
      verdict=ok
    elif [ "$status" -eq 7 ] && grep -q 'changed by the engine' <<<"$text"; then
      verdict=ok
    elif [ "$changed" = 7 ]; then verdict="FAIL (on the air changed, yet status $status)"
    else verdict="FAIL (on the air, yet status $status)"; fi
  elif [ "$status" -eq 0 ]; then
    verdict="FAIL (nothing on the air, yet status 0)"
  elif [ "$expect" = - ] || ! grep -qiE "$expect" <<<"$text"; then
    verdict="FAIL (nothing on the air, and the text does not say why)"
  else
    verdict=ok
  fi
  [[ " ${CHANGES[*]} " == *" $engine:$name "* ]] && note=" [changes when tavrin-confirm learns $engine]"
  [ -n "$air" ] || air=nothing
  [ "$air" = nothing ] || air="\"${air:0:60}$([ ${#air} -gt 60 ] && echo ...)\""
  printf '%s %s: status %d "%s" | air: %s | %s%s\n' "$engine" "$name" "$status" \
    "$(tr '\n' ' ' <<<"$text" | sed 's/ $//' | cut -c 1-120)" "$air" "$verdict" "$note"
  lines=$((lines + 1))
  [ "$verdict" = ok ] || failures+=("$engine $name")
  engine_alive || restart_engine "after $name"
}

engine_alive() { kill -0 "$ENGINE_PID" 2>/dev/null && listening "$AGW_PORT"; }
restart_engine() {
  say "$engine died $1; restarting it"
  wait "$ENGINE_PID" 2>/dev/null
  ENGINE_PID=
  [ "$engine" = direwolf ] && DW_PID=
  for _ in $(seq 50); do listening "$AGW_PORT" || break; sleep 0.1; done
  start_engine
}

# The crash case: plain tavrin with a frame QtSoundModem dies on. Passes
# when the engine is seen gone and is back after a restart.
crash_case() {
  local status=0 text died=no
  text=$(head -c "$CRASH_SIZE" /dev/zero | tr '\0' x |
    "$TAVRIN" -i 127.0.0.1 -p "$AGW_PORT" -f N0CALL -t APZTAV 2>&1) || status=$?
  for _ in $(seq 50); do engine_alive || { died=yes; break; }; sleep 0.1; done
  if [ "$died" = yes ]; then
    restart_engine "on $CRASH_SIZE bytes"
    if engine_alive; then verdict=ok; else verdict="FAIL (not back after a restart)"; fi
  else
    verdict="FAIL (the engine did not die: the crash case no longer holds)"
  fi
  printf '%s crash: status %d "%s" | engine: %s | %s\n' "$engine" "$status" "$text" \
    "$([ "$died" = yes ] && echo "died, restarted" || echo "alive")" "$verdict"
  lines=$((lines + 1))
  [ "$verdict" = ok ] || failures+=("$engine crash")
}

# ---- The profiles ---------------------------------------------------------------
# probe PORT DIR: R, G and y on a connection each (1.5 s for an answer),
# then m and a frame N0CALL>APZTAV "probe t", and the T report.
probe() {
  local port=$1 out=$2 kind
  mkdir -p "$out"
  for kind in R G y; do
    exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
    agw_request "$kind" >&3
    agw_read 3 1.5 "$out/$kind"
    exec 3>&-
  done
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  agw_request m >&3
  sleep 0.3
  agw 0 M N0CALL APZTAV 'probe t' >&3
  agw_read 3 5 "$out/T"
  exec 3>&-
  # The clock masked; LinBPQ's stray bytes after the info, as they come,
  # dropped, and the length in its header with them.
  LC_ALL=C sed -i 's/\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\]/[HH:MM:SS]/' "$out/T"
  if [ "$engine" = linbpq ]; then
    head -c 28 "$out/T" >"$out/T.head"
    tail -c +37 "$out/T" | LC_ALL=C sed -z 's/probe t.\{0,4\}\r$/probe t\r/' >"$out/T.data"
    { cat "$out/T.head"; le32 "$(stat -c %s "$out/T.data")"; le32 0; cat "$out/T.data"; } >"$out/T"
  fi
}

profile_case() {
  local receiver_pid got want kind verdict=ok differs=()
  want=$work/probe-engine got=$work/probe-receiver
  rm -rf "$want" "$got"
  probe "$AGW_PORT" "$want" || { failures+=("$engine profile"); return; }
  "$TAVRIN_RECEIVER" --engine "$engine" --port 8100 --count 4 >/dev/null 2>"$work/receiver.log" &
  receiver_pid=$!
  wait_listening 8100 || die "tavrin-receiver did not listen"
  probe 8100 "$got"
  wait "$receiver_pid"
  for kind in R G y T; do cmp -s "$want/$kind" "$got/$kind" || differs+=("$kind"); done
  [ ${#differs[@]} -eq 0 ] || verdict="FAIL (differs: ${differs[*]})"
  printf '%s profile: tavrin-receiver --engine %s | R %s | G %s | y %s | T %s bytes | %s\n' "$engine" "$engine" \
    "$(od -An -tx1 -j36 "$want/R" | tr -s ' ' | sed 's/^ //')" \
    "$(tail -c +37 "$want/G" | tr '\0' '@')" "$(stat -c %s "$want/y")" "$(stat -c %s "$want/T")" "$verdict"
  # The engine's answers, for the record.
  for kind in R G y T; do
    echo "  $kind:"
    od -An -tx1 "$want/$kind" | sed 's/^/   /'
  done >>"$work/answers.txt"
  lines=$((lines + 1))
  [ "$verdict" = ok ] || failures+=("$engine profile")
}

# ---- The run ----------------------------------------------------------------------
run_engine() {
  engine=$1
  work=$(mktemp -d "/tmp/engines-check-$engine.XXXXXX")
  start_engine
  local row name
  while IFS= read -r row; do
    [ -n "$row" ] || continue
    name=${row%%|*}
    [ ${#CASES[@]} -eq 0 ] || [[ " ${CASES[*]} " == *" $name "* ]] || continue
    run_case "$row"
  done <<<"$CASE_TABLE"
  if [ ${#CASES[@]} -eq 0 ] || [[ " ${CASES[*]} " == *" profile "* ]]; then profile_case; fi
  if [ "$engine" = qtsoundmodem ] && { [ ${#CASES[@]} -eq 0 ] || [[ " ${CASES[*]} " == *" crash "* ]]; }; then
    crash_case
  fi
  stop_all
  say "$engine: the engine's answers and logs are in $work"
}

if [ "${TAVRIN_ENGINES_NETNS:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || die "must run as root (for its own network namespace)"
  for tool in direwolf atest gen_packets unshare ip qmake make pulseaudio pactl parec paplay; do
    command -v "$tool" >/dev/null || die "$tool is not installed (./dev.sh engines-check installs it)"
  done
  build_tavrin
  QTSOUNDMODEM=$(build_engine qtsoundmodem "$engines_dir/QtSoundModem-14323a18.tar.gz" QtSoundModem \
    build_qtsoundmodem) || exit 1
  LINBPQ=$(build_engine linbpq "$engines_dir/linbpq-225fbb17.tar.gz" linbpq build_linbpq) || exit 1
  export TAVRIN CONFIRM TAVRIN_RECEIVER QTSOUNDMODEM LINBPQ
  TAVRIN_ENGINES_NETNS=1 exec unshare -n -m -- bash "$0" --engines "$engines_dir" --scratch "$scratch" "${chosen[@]}"
fi

ip link set lo up || die "cannot bring up loopback in the network namespace"
trap stop_all EXIT
for engine in "${ENGINES[@]}"; do run_engine "$engine"; done
if [ ${#failures[@]} -eq 0 ]; then
  say "passed: $lines cases on ${ENGINES[*]}"
else
  say "FAILED: ${#failures[@]} of $lines cases: ${failures[*]}"
  exit 1
fi
