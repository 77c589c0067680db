#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A confirmed send against tavrin's send alone, both to tavrin-receiver: the
# instructions (callgrind) and the wall time of the typical send, ABC to XYZ
# with the message "hi" (usage below).
usage() {
  cat <<'USAGE'
bench/confirm.sh BUILD_DIR

BUILD_DIR holds a configured release build; its installed, stripped
programs are measured. tavrin-receiver stands for the engine: tavrin sends
it the frame and closes, tavrin-confirm turns monitoring on, sends the same
frame and waits for the receiver's report of it. Needs valgrind, hyperfine
and python3. Wall time: rounds of hyperfine runs, the two taking turns to
lead, each figure the median of the rounds' medians with its interquartile
range. Target: at most 2 times tavrin's instructions; a missed target is
reported, not failed.
USAGE
}
set -euo pipefail

ROUNDS=${BENCH_ROUNDS:-10}  # rounds; each measures both contenders
RUNS=${BENCH_RUNS:-100}     # runs per contender and round

[ $# -eq 1 ] || { usage >&2; exit 2; }
BENCH=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$1" && pwd)
source "$BENCH/lib.sh"
bench_require confirm.sh valgrind hyperfine python3
bench_work_dir tavrin-confirm-bench
note() { echo "confirm.sh: $*" >&2; }

cmake --install "$BUILD" --prefix "$WORK/prefix" --strip >/dev/null
BIN=$WORK/prefix/bin
"$BIN/tavrin-receiver" --port-file "$WORK/port" >"$WORK/received" 2>&1 &
SINK_PID=$!  # stopped by lib.sh at exit
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
PORT=$(cat "$WORK/port")

NAMES=(tavrin tavrin-confirm)
declare -A CMD=(
  [tavrin]="$BIN/tavrin -i 127.0.0.1 -p $PORT -f ABC -t XYZ -m hi"
  [tavrin-confirm]="$BIN/tavrin-confirm -i 127.0.0.1 -p $PORT -f ABC -t XYZ -m hi"
)
for name in "${NAMES[@]}"; do
  ${CMD[$name]} || { note "$name failed (status $?)"; exit 1; }
done

note "callgrind"
for name in "${NAMES[@]}"; do
  # shellcheck disable=SC2086 # the command's words
  valgrind --tool=callgrind --callgrind-out-file="$WORK/$name.callgrind" ${CMD[$name]} 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' >"$WORK/$name.instructions"
done

note "wall time: $ROUNDS rounds of $RUNS runs each"
for round in $(seq "$ROUNDS"); do
  for i in 0 1; do
    name=${NAMES[$(((round + i) % 2))]}
    hyperfine -N --style none --warmup 5 --runs "$RUNS" \
      --export-json "$WORK/$name.$round.json" "${CMD[$name]}" >/dev/null 2>&1
  done
done
# Every run reached the receiver: one line per frame it printed.
frames=$(grep -c 'ABC>XYZ:hi' "$WORK/received")
expected=$((2 * (1 + 1 + ROUNDS * (RUNS + 5))))
[ "$frames" -eq "$expected" ] || { note "the receiver printed $frames frames, expected $expected"; exit 1; }

python3 - "$WORK" "$ROUNDS" <<'EOF'
import json, statistics, sys

work, rounds = sys.argv[1], int(sys.argv[2])
def quartiles(values):
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3
def median_ms(name, round):
    result = json.load(open(f"{work}/{name}.{round}.json"))["results"][0]
    return statistics.median(result["times"]) * 1000

instructions = {name: int(open(f"{work}/{name}.instructions").read())
                for name in ("tavrin", "tavrin-confirm")}
walls = {name: [median_ms(name, r) for r in range(1, rounds + 1)]
         for name in ("tavrin", "tavrin-confirm")}
ratios = [c / t for c, t in zip(walls["tavrin-confirm"], walls["tavrin"])]
ratio_i = instructions["tavrin-confirm"] / instructions["tavrin"]
t1, t2, t3 = quartiles(walls["tavrin"])
c1, c2, c3 = quartiles(walls["tavrin-confirm"])
r1, r2, r3 = quartiles(ratios)
print("| Figure | tavrin | tavrin-confirm | Ratio | Target | Result |")
print("|---|---|---|---|---|---|")
print(f"| Typical send to tavrin-receiver: instructions (callgrind Ir, exact) | "
      f"{instructions['tavrin']:,} | {instructions['tavrin-confirm']:,} | {ratio_i:.2f}× | ≤ 2× | "
      f"{'met' if ratio_i <= 2 else '**missed**'} |")
print(f"| Typical send to tavrin-receiver: wall time per run | {t2:.3f} ms [{t1:.3f}–{t3:.3f}] | "
      f"{c2:.3f} ms [{c1:.3f}–{c3:.3f}] | {r2:.2f}× [{r1:.2f}–{r3:.2f}] | — | — |")
EOF
