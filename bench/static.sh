#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fully static tool against the C floor linked statically (-static): the
# instructions (callgrind) and the CPU time (perf's task-clock) of the
# typical send, ABC to XYZ with the message "hi", to the loopback sink
# (usage below).
usage() {
  cat <<'USAGE'
bench/static.sh BUILD_DIR

BUILD_DIR holds the fully static release build (the preset static, as
./dev.sh bench makes it in build-static); its installed, stripped binary is
measured. Needs valgrind, linux-perf, python3 and a C compiler. Both
contenders run in the same rounds, taking turns to lead, and each figure
is the median of the rounds with its interquartile range. Targets: at most
1.2 times the floor's instructions and 1.1 times its CPU time; a missed
target is reported, not failed. Instruction counts are exact and repeat;
CPU time moves with whatever else the machine is doing.
USAGE
}
set -euo pipefail

ROUNDS=${BENCH_ROUNDS:-15}      # rounds; each measures both contenders
RUNS=${BENCH_RUNS:-40}          # task-clock runs per contender and round
CALLGRIND_ROUNDS=${BENCH_CALLGRIND_ROUNDS:-5}

[ $# -eq 1 ] || { usage >&2; exit 2; }
BENCH=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$1" && pwd)
source "$BENCH/lib.sh"
bench_require static.sh valgrind perf python3 cc
bench_work_dir tavrin-static-bench
note() { echo "static.sh: $*" >&2; }

cmake --install "$BUILD" --prefix "$WORK/prefix" --strip >/dev/null
TAVRIN=$WORK/prefix/bin/tavrin
cc -O2 -Wall -Wextra -static -o "$WORK/floor-static" "$BENCH/floor.c"
cc -O2 -Wall -Wextra -o "$WORK/sink" "$BENCH/sink.c"
for program in "$TAVRIN" "$WORK/floor-static"; do
  [[ $(file -b "$program") == *"statically linked"* ]] ||
    { note "$program is not statically linked (configure with -DTAVRIN_STATIC=ON)"; exit 1; }
done

start_sink "$WORK/sink"

NAMES=(floor-static tavrin-static)
declare -A CMD=(
  [floor-static]="$WORK/floor-static $PORT"
  [tavrin-static]="$TAVRIN -i 127.0.0.1 -p $PORT -f ABC -t XYZ -m hi"
)

# check_sent COUNT: the sink has logged COUNT connections in all, each of the
# 38 bytes of the typical frame. It logs one once it has read it to the end,
# which may be a little after the sender has exited.
check_sent() {
  for _ in $(seq 200); do
    [ "$(wc -l <"$WORK/received")" -ge "$1" ] && break
    sleep 0.05
  done
  [ "$(wc -l <"$WORK/received")" -eq "$1" ] ||
    { note "the sink got $(wc -l <"$WORK/received") connections, expected $1"; exit 1; }
  ! grep -qvx 38 "$WORK/received" || { note "a run delivered other than 38 bytes"; exit 1; }
}

sent=0
note "callgrind: $CALLGRIND_ROUNDS rounds"
for round in $(seq "$CALLGRIND_ROUNDS"); do
  for i in 0 1; do
    name=${NAMES[$(((round + i) % 2))]}
    # shellcheck disable=SC2086 # the command's words
    valgrind --tool=callgrind --callgrind-out-file=/dev/null ${CMD[$name]} 2>&1 |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p' >>"$WORK/$name.instructions"
    sent=$((sent + 1))
  done
done
check_sent "$sent"

note "task-clock: $ROUNDS rounds of $RUNS runs each"
for round in $(seq "$ROUNDS"); do
  for i in 0 1; do
    name=${NAMES[$(((round + i) % 2))]}
    for _ in $(seq "$RUNS"); do
      # shellcheck disable=SC2086
      perf stat -x, -e task-clock -o "$WORK/perf" ${CMD[$name]}
      # msec,,task-clock,...: the CPU time of the program alone.
      awk -F, '$3 ~ /^task-clock/ { print $1 }' "$WORK/perf" >>"$WORK/$name.msec.$round"
    done
    sent=$((sent + RUNS))
    # One figure per round: its median, so that a burst of load on the
    # machine moves one round rather than the whole result.
    python3 -c 'import statistics, sys; print(statistics.median(float(l) for l in open(sys.argv[1])))' \
      "$WORK/$name.msec.$round" >>"$WORK/$name.msec"
  done
done
check_sent "$sent"

python3 - "$WORK" <<'EOF'
import statistics, sys

work = sys.argv[1]
def load(name, what):
    return [float(line) for line in open(f"{work}/{name}.{what}") if line.strip()]

def quartiles(values):
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3

rows = {}
print(f"{'typical send':<16} {'instructions':>14} {'IQR':>10}   {'task-clock ms':>14} {'IQR':>10}")
for name in ("floor-static", "tavrin-static"):
    i1, i2, i3 = quartiles(load(name, "instructions"))
    t1, t2, t3 = quartiles(load(name, "msec"))
    rows[name] = (i2, t2)
    print(f"{name:<16} {i2:>14,.0f} {i3 - i1:>10,.0f}   {t2:>14.3f} {t3 - t1:>10.3f}")
floor, tool = rows["floor-static"], rows["tavrin-static"]
ratio_i, ratio_t = tool[0] / floor[0], tool[1] / floor[1]
def verdict(ratio, target):
    return "within" if ratio <= target else "over"
print(f"{'ratio':<16} {ratio_i:>13.2f}x {'':>10}   {ratio_t:>13.2f}x")
print(f"targets: instructions <= 1.2x ({verdict(ratio_i, 1.2)}), "
      f"CPU time <= 1.1x ({verdict(ratio_t, 1.1)}); CPU time is noisy on a loaded machine")
EOF
