#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark against a release build and prints the table (usage
# below).
usage() {
  cat <<'USAGE'
bench/run.sh BUILD_DIR

BUILD_DIR holds a configured release build of tavrin; its installed,
stripped binary is what is measured. Needs hyperfine, socat, valgrind,
strace, GNU time, python3 and a C compiler (./dev.sh bench installs them).
Comparisons run their contenders alternately, round after round, and each
ratio is reported as the median and interquartile range of its per-round
values; a target counts as met only when the whole upper quartile meets it.
A missed target never fails the script. Environment knobs:

  BENCH_QUICK=1        fewer rounds and runs (about a minute; rougher figures)
  BENCH_LONG=1         the large message at 1 GiB rather than 256 MiB
  BENCH_ONLY=typical   only the typical send; BENCH_ONLY=large: only the large message
  BENCH_ROUNDS, BENCH_RUNS, BENCH_PYTHON_RUNS, BENCH_LARGE_ROUNDS, BENCH_LARGE_MIB
                       set one count directly (see below), over the two above
USAGE
}
set -euo pipefail

QUICK=${BENCH_QUICK:-0}
ONLY=${BENCH_ONLY:-all}
if [ "$QUICK" = 1 ]; then defaults=(8 50 5 7); else defaults=(30 150 10 15); fi
ROUNDS=${BENCH_ROUNDS:-${defaults[0]}}            # rounds of the typical send
RUNS=${BENCH_RUNS:-${defaults[1]}}                # runs per round of tavrin and the floors
PYTHON_RUNS=${BENCH_PYTHON_RUNS:-${defaults[2]}}  # runs per round of the Python script
LARGE_ROUNDS=${BENCH_LARGE_ROUNDS:-${defaults[3]}} # rounds of the large message, one run each
if [ "${BENCH_LONG:-0}" = 1 ]; then LARGE_MIB=${BENCH_LARGE_MIB:-1024}; else LARGE_MIB=${BENCH_LARGE_MIB:-256}; fi
case $ONLY in all | typical | large) ;; *) echo "bench: BENCH_ONLY is all, typical or large" >&2; exit 2 ;; esac

[ $# -eq 1 ] || { usage >&2; exit 2; }
BENCH=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$1" && pwd)

source "$BENCH/lib.sh"
bench_work_dir tavrin-bench
mkdir -p "$WORK"/{bin,prefix,meta,typical,calls,large}

note() { echo "bench: $*" >&2; }
meta() { printf '%s' "$2" >"$WORK/meta/$1"; }

# --- Programs -------------------------------------------------------------
cmake --install "$BUILD" --prefix "$WORK/prefix" --strip >/dev/null
TAVRIN=$WORK/prefix/bin/tavrin
[ -x "$TAVRIN" ] || { note "no installed tavrin under $WORK/prefix/bin"; exit 1; }
cc -O2 -Wall -Wextra -o "$WORK/bin/floor" "$BENCH/floor.c"
# The same, linked statically: what a process costs here without the dynamic
# loader, for scale.
cc -O2 -Wall -Wextra -static -o "$WORK/bin/floor-static" "$BENCH/floor.c"
cc -O2 -Wall -Wextra -o "$WORK/bin/sink" "$BENCH/sink.c"
FLOOR=$WORK/bin/floor
PYTHON=/usr/bin/python3

start_sink "$WORK/bin/sink"

# received_since: the byte count of each connection that the sink drained
# since the last call, into $WORK/recent. The sink logs a connection once it
# has read it to the end, which may be a little after the sender has exited.
LOG_SEEN=0
received_since() {
  for _ in $(seq 200); do
    [ "$(wc -l <"$WORK/received")" -gt "$LOG_SEEN" ] && break
    sleep 0.05
  done
  sleep 0.05
  tail -n +$((LOG_SEEN + 1)) "$WORK/received" >"$WORK/recent"
  LOG_SEEN=$((LOG_SEEN + $(wc -l <"$WORK/recent")))
}
# check_sent NAME BYTES: the last run reached the sink whole, alone.
check_sent() {
  local got
  received_since
  got=$(tr '\n' ' ' <"$WORK/recent")
  [ "$got" = "$2 " ] || { note "$1 delivered '${got}' bytes, expected $2"; exit 1; }
}
# check_all_sent BYTES: every run since the last check delivered BYTES.
check_all_sent() {
  received_since
  ! grep -qvx "$1" "$WORK/recent" || { note "a run delivered other than $1 bytes"; exit 1; }
}
# bench_hyperfine ARGS...: hyperfine, its report kept unless it fails.
bench_hyperfine() {
  hyperfine --style none "$@" >>"$WORK/hyperfine.log" 2>&1 || {
    cat "$WORK/hyperfine.log" >&2
    exit 1
  }
}

meta date "$(date -u '+%Y-%m-%d %H:%M UTC')"
meta load_start "$(cut -d ' ' -f 1-3 /proc/loadavg)"
meta nproc "$(nproc)"
meta cpu "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
meta kernel "$(uname -r)"
meta commit "$(git -C "$BENCH" rev-parse --short HEAD 2>/dev/null || echo unknown)"
meta binary_size "$(stat -c %s "$TAVRIN")"
meta port "$PORT"
meta work "$WORK"
meta bench "$BENCH"

# --- 1. Typical send ------------------------------------------------------
typical_send() {
  NAMES=(floor tavrin python floor-static)
  declare -A CMD=(
    [floor]="$FLOOR $PORT"
    [floor-static]="$WORK/bin/floor-static $PORT"
    [tavrin]="$TAVRIN -i 127.0.0.1 -p $PORT -f ABC -t XYZ -m hi"
    [python]="$PYTHON -S $BENCH/send.py $PORT"
  )
  for name in "${NAMES[@]}"; do
    ${CMD[$name]}
    check_sent "$name" 38
    meta "cmd_$name" "${CMD[$name]}"
  done

  note "typical send: $ROUNDS rounds of hyperfine"
  for round in $(seq "$ROUNDS"); do
    for i in 0 1 2 3; do  # a different one leads each round
      name=${NAMES[$(((round + i) % 4))]}
      runs=$RUNS warmup=20
      [ "$name" = python ] && runs=$PYTHON_RUNS warmup=2
      bench_hyperfine -N --warmup "$warmup" --runs "$runs" \
        --export-json "$WORK/typical/$name.$round.json" "${CMD[$name]}"
    done
  done
  check_all_sent 38

  note "typical send: callgrind and strace"
  for name in "${NAMES[@]}"; do
    # shellcheck disable=SC2086 # CMD holds each contender's command line, split into words here
    valgrind --tool=callgrind --callgrind-out-file="$WORK/calls/$name.callgrind" \
      ${CMD[$name]} 2>"$WORK/calls/$name.valgrind"
    # shellcheck disable=SC2086 # as above
    strace -c -f -o "$WORK/calls/$name.strace" ${CMD[$name]}
  done
  check_all_sent 38
}

# --- 2. Large message from standard input ---------------------------------
large_message() {
  MESSAGE=$WORK/message.txt
  SIZE=$((LARGE_MIB * 1024 * 1024))
  LINE='Grüße aus dem Äther — 73 de DL0ABC via WIDE1-1, ÄÖÜ €'  # 63 bytes
  [ "$(printf '%s\n' "$LINE" | wc -c)" -eq 64 ] || { note "the text line is not 64 bytes"; exit 1; }
  { yes "$LINE" || true; } | head -c "$SIZE" >"$MESSAGE"  # yes ends by SIGPIPE
  meta message_size "$SIZE"

  # large_command NAME [WRAPPER]: the command line of one contender, with
  # WRAPPER (GNU time) put in front of the sending program alone, not of cat.
  large_command() {
    local sender
    case $1 in
      *-tavrin) sender="${2:-}$TAVRIN -i 127.0.0.1 -p $PORT -f ABC -t XYZ" ;;
      *-socat) sender="${2:-}socat -u STDIN TCP:127.0.0.1:$PORT" ;;
    esac
    case $1 in
      file-*) echo "$sender < $MESSAGE" ;;
      pipe-*) echo "cat $MESSAGE | $sender" ;;
    esac
}
# tavrin trims the final line feed and adds its 36-byte header.
large_bytes() { case $1 in *-tavrin) echo $((SIZE + 35)) ;; *) echo "$SIZE" ;; esac; }

LARGE=(file-tavrin file-socat pipe-tavrin pipe-socat)
for name in "${LARGE[@]}"; do
  bash -c "$(large_command "$name")"  # also brings the file into the page cache
  check_sent "$name" "$(large_bytes "$name")"
  meta "cmd_$name" "$(large_command "$name")"
done

note "large message: $LARGE_ROUNDS rounds of hyperfine and GNU time, ${LARGE_MIB} MiB each"
for round in $(seq "$LARGE_ROUNDS"); do
  for i in 0 1 2 3; do
    name=${LARGE[$(((round + i) % 4))]}
    bench_hyperfine --shell=bash --runs 1 \
      --export-json "$WORK/large/$name.$round.json" "$(large_command "$name")"
    check_sent "$name" "$(large_bytes "$name")"
    bash -c "$(large_command "$name" "/usr/bin/time -v -o $WORK/large/$name.$round.time ")"
    check_sent "$name" "$(large_bytes "$name")"
  done
done
rm -f "$MESSAGE"
}

note "rounds: $ROUNDS of the typical send ($RUNS runs each, Python $PYTHON_RUNS)," \
  "$LARGE_ROUNDS of the large message (${LARGE_MIB} MiB); parts: $ONLY"
[ "$ONLY" = large ] || typical_send
[ "$ONLY" = typical ] || large_message
meta load_end "$(cut -d ' ' -f 1-3 /proc/loadavg)"
python3 "$BENCH/summarize.py" "$WORK"
