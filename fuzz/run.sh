#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the fuzz targets of the fuzz build (preset fuzz: clang, ASan+UBSan,
# libFuzzer), one process each; see usage below.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
fuzz/run.sh long RUNS [BUILD_DIR]         each target for RUNS executions, FUZZ_JOBS
                                          at a time (default: all at once), then
                                          add what it found to fuzz/corpus
fuzz/run.sh grow SECONDS [BUILD_DIR]      each target for SECONDS, then minimize
                                          fuzz/corpus afresh
fuzz/run.sh test NAME SECONDS BUILD_DIR   one target for SECONDS (the tests of the
                                          fuzz build: ctest --preset fuzz)
fuzz/run.sh seeds BUILD_DIR               only expand the seed tables (the fuzz
                                          build does)

BUILD_DIR defaults to the preset fuzz's build directory (build-fuzz), where
long and grow configure and build it. Every run starts from the kept corpus fuzz/corpus/NAME (inputs
that each reach code the others do not) and the seed tables fuzz/seeds/NAME.txt
(one input a line, printf %b escapes; in parse_command_line.txt a space
separates words), expanded into BUILD_DIR/seeds/NAME. New inputs collect in
BUILD_DIR/corpus/NAME; test leaves fuzz/corpus alone. long merges into it
only the inputs that add coverage (libFuzzer -merge=1); grow rebuilds it
from everything found, as small as coverage allows. An input that breaks a
rule is saved as BUILD_DIR/crash-NAME-*, and the target's log is printed.
USAGE
}

mode=${1:-}
# The preset fuzz's build directory, as CMakePresets.json gives it.
default_build() { cmake -D PRESET=fuzz -P tools/preset-dir.cmake; }
case "$mode" in
  long | grow) amount=${2:?how long}; build=${3:-$(default_build)} ;;
  test) only=${2:?which target}; amount=${3:?how long}; build=${4:?which build} ;;
  seeds) build=${2:-$(default_build)} ;;
  *) usage >&2; exit 2 ;;
esac
# The targets: one a file fuzz/NAME_fuzzer.cc, as fuzz/CMakeLists.txt finds them.
TARGETS=()
for source in fuzz/*_fuzzer.cc; do
  name=${source#fuzz/}
  TARGETS+=("${name%_fuzzer.cc}")
done
[ "$mode" != test ] || TARGETS=("$only")
JOBS=${FUZZ_JOBS:-${#TARGETS[@]}}
KEPT=fuzz/corpus

expand_seeds() {
  local name file line words index
  for name in "${TARGETS[@]}"; do
    rm -rf "${build:?}/seeds/$name"
    mkdir -p "$build/seeds/$name" "$build/corpus/$name" "$KEPT/$name"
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
case "$mode" in
  seeds) expand_seeds; exit 0 ;;
  long | grow)
    # The build expands the seeds too.
    cmake --preset fuzz -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)"
    ;;
esac

case "$mode" in
  test | grow) limit=(-max_total_time="$amount") ;;
  long) limit=(-runs="$amount") ;;
esac
# A target runs with nothing preloaded: the sanitizers' runtime must come
# first, and a preloaded library such as libfaketime (the date check's
# clock) crashes it as it starts.
fuzz_one() {
  local name=$1
  shift
  env -u LD_PRELOAD ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz_$name" -timeout=10 -rss_limit_mb=2048 "$@"
}

# The first directory is the one that new inputs are written to.
pids=()
failed=0
report() {
  local i=$1 name=${TARGETS[$1]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    seconds=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$name.log")
    corpus=$(find "$build/corpus/$name" -type f | wc -l)
    printf 'fuzz %-20s %10s runs, %7s/s, corpus %s new + %s kept\n' "$name" "$runs" "$seconds" \
      "$corpus" "$(find "$KEPT/$name" -type f | wc -l)"
  else
    echo "fuzz $name: FAILED (log $build/$name.log)" >&2
    tail -n 40 "$build/$name.log" >&2
    failed=1
  fi
}
for i in "${!TARGETS[@]}"; do
  name=${TARGETS[$i]}
  fuzz_one "$name" "${limit[@]}" -print_final_stats=1 -artifact_prefix="$build/crash-$name-" \
    "$build/corpus/$name" "$KEPT/$name" "$build/seeds/$name" >"$build/$name.log" 2>&1 &
  pids+=($!)
  # Once JOBS are running, wait for the oldest before starting another.
  if [ $((i + 1 - JOBS)) -ge 0 ]; then report $((i + 1 - JOBS)); fi
done
for ((i = ${#TARGETS[@]} - JOBS + 1; i < ${#TARGETS[@]}; i++)); do
  [ "$i" -ge 0 ] && report "$i"
done
[ "$failed" -eq 0 ] || exit 1

# merge NAME: fuzz/corpus/NAME gains the inputs of this run that add coverage.
# minimize NAME: fuzz/corpus/NAME becomes the smallest set that covers all.
# Coverage here means the edges reached, not how often each was taken, which
# keeps the kept corpora to a few hundred inputs at most.
merge() {
  fuzz_one "$1" -merge=1 -use_counters=0 "$KEPT/$1" "$build/corpus/$1" >"$build/$1.merge.log" 2>&1 ||
    { cat "$build/$1.merge.log" >&2; exit 1; }
}
minimize() {
  local fresh=$build/minimized/$1
  rm -rf "${fresh:?}"
  mkdir -p "$fresh"
  fuzz_one "$1" -merge=1 -use_counters=0 "$fresh" "$KEPT/$1" "$build/corpus/$1" \
    >"$build/$1.merge.log" 2>&1 || { cat "$build/$1.merge.log" >&2; exit 1; }
  rm -rf "${KEPT:?}/$1"
  mv "$fresh" "$KEPT/$1"
}
case "$mode" in
  long) for name in "${TARGETS[@]}"; do merge "$name"; done ;;
  grow) for name in "${TARGETS[@]}"; do minimize "$name"; done ;;
  *) exit 0 ;;
esac
for name in "${TARGETS[@]}"; do
  printf 'corpus %-20s %4s inputs, %6s bytes\n' "$name" "$(find "$KEPT/$name" -type f | wc -l)" \
    "$(find "$KEPT/$name" -type f -exec cat {} + | wc -c)"
done
