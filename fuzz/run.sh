#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan+UBSan, libFuzzer) and runs them,
# all at once, one process each.
#
#   fuzz/run.sh smoke SECONDS [BUILD_DIR]   each target for SECONDS
#   fuzz/run.sh long RUNS [BUILD_DIR]       each target for RUNS executions
#   fuzz/run.sh seeds [BUILD_DIR]           only expand the seed tables
#
# The seed tables fuzz/seeds/NAME.txt (one input a line, printf %b escapes;
# in parse_command_line.txt a space separates words) are expanded into
# BUILD_DIR/seeds/NAME. New inputs collect in BUILD_DIR/corpus/NAME, kept
# between runs. An input that breaks a rule is saved as
# BUILD_DIR/crash-NAME-*, and the target's log is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  smoke | long) amount=${2:?how long}; build=${3:-build-fuzz} ;;
  seeds) build=${2:-build-fuzz} ;;
  *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
CXX=${FUZZ_CXX:-clang++-19}
TARGETS=(parse_command_line parse_ip_address parse_port parse_channel parse_callsign
         address_text message frame)

expand_seeds() {
  local name file line words index
  for name in "${TARGETS[@]}"; do
    rm -rf "$build/seeds/$name"
    mkdir -p "$build/seeds/$name" "$build/corpus/$name"
    index=0
    while IFS= read -r line || [ -n "$line" ]; do
      [[ "$line" == \#* ]] && continue
      words=$line
      [ "$name" = parse_command_line ] && words=${line// /\\x00}
      file=$(printf '%s/seeds/%s/%03d' "$build" "$name" "$index")
      printf '%b' "$words" >"$file"
      index=$((index + 1))
    done <"fuzz/seeds/$name.txt"
  done
}

mkdir -p "$build"
expand_seeds
[ "$mode" = seeds ] && exit 0

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" >/dev/null
cmake --build "$build" -j "$(nproc)"

case "$mode" in
  smoke) limit=(-max_total_time="$amount") ;;
  long) limit=(-runs="$amount") ;;
esac
pids=()
for name in "${TARGETS[@]}"; do
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz_$name" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crash-$name-" "$build/corpus/$name" "$build/seeds/$name" \
    >"$build/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!TARGETS[@]}"; do
  name=${TARGETS[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    seconds=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$name.log")
    corpus=$(find "$build/corpus/$name" -type f | wc -l)
    printf 'fuzz %-20s %10s runs, %7s/s, corpus %s\n' "$name" "$runs" "$seconds" "$corpus"
  else
    echo "fuzz $name: FAILED (log $build/$name.log)" >&2
    tail -n 40 "$build/$name.log" >&2
    failed=1
  fi
done
exit "$failed"
