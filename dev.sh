#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project's commands. Run as root on a fresh Debian 12 machine, each
# installs the packages it needs with apt-get.
#
#   ./dev.sh demo    build, then send frames to the loopback receiver and show them
#   ./dev.sh test    build and run every test: plain, on the air through Direwolf,
#                    packaging (lintian included), linked statically for amd64,
#                    arm64 and 32-bit ARM with the tests under qemu-user as
#                    each one's oldest processor, fuzz smoke (30 s a
#                    target) and under ASan+UBSan; ends with the verdict line
#                    "tests: N passed, N failed"
#   ./dev.sh build   build the tool into build/
#   ./dev.sh bench   build, then run the benchmarks in bench/ and print their table
#   ./dev.sh package build the Debian package of this machine into dist/
#   ./dev.sh release the Debian packages for amd64, arm64, armhf and armel and
#                    the static tarballs for amd64, arm64 and arm into dist/,
#                    with SHA256SUMS; each checked, the tests run on its tool
#   ./dev.sh reproduce  make the release files twice, from two clones of this
#                    commit under two umasks one after the other, and name
#                    any file that differs
#   ./dev.sh fuzz-long  run each fuzz target (fuzz/) for 10 million inputs and
#                    add what reaches new code to fuzz/corpus
#   ./dev.sh fresh-check [RELEASE...]  in a fresh root of each Debian RELEASE
#                    (default: bookworm trixie; debootstrap, build/fresh-check/),
#                    run the quick start: ./dev.sh demo, then ./dev.sh test;
#                    in a root of another release than this machine's, first
#                    install each package built here with apt and send a frame
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev)
# The Direwolf tests run a real Direwolf in network and mount namespaces of
# their own and serialize sends with flock (util-linux).
TEST_PACKAGES=(direwolf iproute2 util-linux)
# The packaging tests render the manual page, and trace the static tool.
TEST_PACKAGES+=(groff-base strace file)
# The Debian package, built the Debian way and checked by lintian.
PACKAGE_PACKAGES=(build-essential dpkg-dev debhelper lintian file)
# Cross builds for the Raspberry Pi and Debian's ARM ports (arm64, armhf,
# armel): Debian's cross toolchains, and qemu-user to run the tests. The
# tests of arm64 run against its GoogleTest, C library (the package's
# Depends come from its symbols file) and C++ runtime through multiarch.
# armhf's package holds armel's static tool (debian/rules), and armel's
# tests run against the cross toolchain's own C library and C++ runtime, as
# Debian 12's armel libc6 cannot be installed beside this machine's.
CROSS_ARCHES=(arm64 armhf armel)
CROSS_PACKAGES=(qemu-user)
for arch in "${CROSS_ARCHES[@]}"; do CROSS_PACKAGES+=("crossbuild-essential-$arch"); done
CROSS_PACKAGES+=(libgtest-dev:arm64 libc6:arm64 libstdc++6:arm64 libgtest-dev:armel)
# ./dev.sh reproduce shows how two release files differ.
REPRODUCE_PACKAGES=(diffoscope-minimal)
# The benchmarks compare against a C floor, Python and socat.
BENCH_PACKAGES=(gcc hyperfine socat valgrind strace time python3)
# The static tool is measured against the static floor with perf's task-clock.
BENCH_PACKAGES+=(linux-perf)
# The fuzz targets need clang with libFuzzer; clang 14 cannot compile
# std::expected from libstdc++ 12, clang 19 can.
FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev)
# fresh-check makes the root with debootstrap and copies the tracked files.
FRESH_CHECK_PACKAGES=(debootstrap git)
source tools/build-lib.sh

# Installs each named Debian package that is missing, with one line of
# notice; apt-get's output goes to $LOGS/apt.log. NAME:ARCH adds the foreign
# architecture ARCH to dpkg first.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    [[ " ${missing[*]} " == *" $package "* ]] && continue  # named by two lists
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "dev.sh: missing packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
  fi
  for package in "${missing[@]}"; do
    case $package in
      *:*)
        dpkg --print-foreign-architectures | grep -qx "${package#*:}" ||
          dpkg --add-architecture "${package#*:}"
        ;;
    esac
  done
  echo "dev.sh: installing ${missing[*]}" >&2
  quietly "$LOGS/apt.log" apt-get -o DPkg::Lock::Timeout=600 update || exit 1
  DEBIAN_FRONTEND=noninteractive quietly "$LOGS/apt.log.install" \
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}" || exit 1
  cat "$LOGS/apt.log.install" >>"$LOGS/apt.log" && rm -f "$LOGS/apt.log.install"
}

cmd_build() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
}

# ---- ./dev.sh test: stages, each one line, and the verdict ----------------
#
# A stage runs with its whole output in $LOGS/NAME.log and prints one line
# with its figures. Add one with a line in cmd_test:
#   stage NAME COMMAND...               one test: COMMAND's exit status
#   build_stage NAME DIR [CMAKE OPTIONS...]   configure and build DIR (a
#                                       failure counts once, and the
#                                       ctest stages of DIR do not run)
#   ctest_stage NAME DIR [CTEST OPTIONS...]   the CTest tests of DIR, or of a
#                                       directory inside a build
# Environment set before the function's name reaches the command.

PASSED=0 FAILED=0 SKIPPED=0
FAILED_LOGS=()
declare -A BROKEN_BUILDS=()

# report NAME PASSED FAILED SKIPPED LOG [NOTE]
report() {
  local name=$1 passed=$2 failed=$3 skipped=$4 log=$5 note=${6:-}
  PASSED=$((PASSED + passed)) FAILED=$((FAILED + failed)) SKIPPED=$((SKIPPED + skipped))
  local line
  line=$(printf '%-12s %3d passed, %d failed' "$name" "$passed" "$failed")
  [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
  [ -z "$note" ] || line+="  ($note)"
  [ "$failed" -eq 0 ] || { line+="  FAILED, log $log"; FAILED_LOGS+=("$log"); }
  echo "$line"
}

stage() {
  local name=$1 log=$LOGS/$1.log
  shift
  mkdir -p "$LOGS"
  if "$@" >"$log" 2>&1; then report "$name" 1 0 0 "$log"; else report "$name" 0 1 0 "$log"; fi
}

build_stage() {
  local name=$1 dir=$2 log=$LOGS/$1-build.log
  shift 2
  mkdir -p "$LOGS"
  if configure_and_build "$dir" "$@" >"$log" 2>&1; then
    unset "BROKEN_BUILDS[$dir]"
  else
    BROKEN_BUILDS[$dir]=1
    report "$name-build" 0 1 0 "$log" "the build of $dir failed"
  fi
}

# The names of the tests ctest would run in DIR with OPTIONS, one a line.
ctest_names() {
  ctest --test-dir "$@" -N | sed -n 's/^ *Test *#[0-9]*: //p'
}

# A regular expression that matches exactly the names of the tests in the
# DIRs ("^$" when they hold none).
ctest_names_regex() {
  local dir names=()
  for dir in "$@"; do
    mapfile -t -O ${#names[@]} names < <(ctest_names "$dir")
  done
  [ ${#names[@]} -gt 0 ] || { echo '^$'; return 0; }
  printf '%s\n' "${names[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g; s/.*/^&$/' | paste -sd'|'
}

ctest_stage() {
  local name=$1 dir=$2 log=$LOGS/$1.log build
  shift 2
  mkdir -p "$LOGS"
  for build in "${!BROKEN_BUILDS[@]}"; do
    if [[ "$dir/" == "$build/"* ]]; then
      echo "$(printf '%-12s' "$name") not run: the build of $build failed"
      return 0
    fi
  done
  local status=0
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" "$@" >"$log" 2>&1 || status=$?
  # Result lines: " 3/95 Test #12: Name ....   Passed    0.01 sec", or
  # "***Skipped", "***Failed", "***Timeout", "***Exception: ...", "***Not Run".
  local passed skipped failed
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec' "$log" || true)
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* \*\*\*Skipped' "$log" || true)
  failed=$(($(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" || true) - passed - skipped))
  # ctest failed without a test failing: it could not run them at all.
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
  report "$name" "$passed" "$failed" "$skipped" "$log" "${CTEST_NOTE:-}"
}

# Why a test of the plain build is left out of another build.
declare -A LEFT_OUT_WHY=(
  [StandardInput.TooLittleMemoryForTheMessage]="an address-space limit holds neither the sanitizers' shadow memory nor qemu-user, which reserves the guest's address space itself"
)

# left_out_note DIR STAGES: names the unit and process tests of the plain
# build that DIR leaves out, with the reason, after STAGES (the stages that
# DIR does not run, and why).
left_out_note() {
  local dir=$1 stages=$2 name notes=()
  [ -z "${BROKEN_BUILDS[build]:-}${BROKEN_BUILDS[$dir]:-}" ] || return 0
  while read -r name; do
    notes+=("$name: ${LEFT_OUT_WHY[$name]:-see tests/CMakeLists.txt}")
  done < <(comm -23 <(ctest_names build -E "$PLAIN_ONLY" | sort) <(ctest_names "$dir" | sort))
  local IFS=';'
  echo "not in this build: $stages${notes[*]:+; ${notes[*]}}"
}

# The fuzz stage: fuzz/run.sh builds and runs every target, one line each
# ("fuzz NAME  RUNS runs, ..." or "fuzz NAME: FAILED (log ...)").
fuzz_stage() {
  local name=$1 seconds=$2 log=$LOGS/$1.log status=0
  mkdir -p "$LOGS"
  fuzz/run.sh smoke "$seconds" build-fuzz >"$log" 2>&1 || status=$?
  local passed failed details
  passed=$(grep -cE '^fuzz [^ :]+ +[0-9]+ runs' "$log" || true)
  failed=$(grep -cE '^fuzz [^ :]+: FAILED' "$log" || true)
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
  details=$(sed -nE 's/^fuzz ([^ :]+) +([0-9]+) runs.*/\1 passed (\2 runs)/p; s/^fuzz ([^ :]+): FAILED.*/\1 FAILED/p' "$log" |
    paste -sd, | sed 's/,/, /g')
  report "$name" "$passed" "$failed" 0 "$log" "$seconds s a target: ${details:-no target ran}"
}

cmd_test() {
  rm -rf "$LOGS"
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
    "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}"
  build_stage plain build -DCMAKE_BUILD_TYPE=Release
  # The plain stage runs the tests that the direwolf and packaging stages do not.
  PLAIN_ONLY='^$'
  [ -n "${BROKEN_BUILDS[build]:-}" ] ||
    PLAIN_ONLY=$(ctest_names_regex build/tests/direwolf build/tests/packaging)
  ctest_stage plain build -E "$PLAIN_ONLY"
  ctest_stage direwolf build/tests/direwolf
  ctest_stage packaging build/tests/packaging
  stage lintian packaging/release.sh lint
  # The tool linked fully statically, as in the tarballs, for each machine,
  # its tests under qemu-user as each processor model (tools/build-lib.sh).
  local arch cpu options dir
  while read -r arch cpu; do
    mapfile -t options < <(static_options "$arch" "$cpu")
    dir=$(static_dir "$arch" "$cpu")
    build_stage "$(static_name "$arch")-$cpu" "$dir" "${options[@]}"
    CTEST_NOTE=$(left_out_note "$dir" "the direwolf stage, which runs on the dynamic build") \
      ctest_stage "$(static_name "$arch")-$cpu" "$dir"
  done < <(static_targets "$(dpkg --print-architecture)" "${CROSS_ARCHES[@]}")
  fuzz_stage fuzz 30
  build_stage asan build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    CTEST_NOTE=$(left_out_note build-asan "the direwolf and packaging stages, which test the release build users get") \
    ctest_stage asan build-asan

  if [ ${#FAILED_LOGS[@]} -gt 0 ]; then
    echo "full logs of what failed:"
    printf '  %s\n' "${FAILED_LOGS[@]}"
  fi
  local verdict="tests: $PASSED passed, $FAILED failed"
  [ "$SKIPPED" -eq 0 ] || verdict+=", $SKIPPED skipped"
  echo "$verdict"
  [ "$FAILED" -eq 0 ]
}

# Sends three frames to the loopback receiver, then shows what it got. The
# build's output is shown only when it fails.
cmd_demo() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  quietly "$LOGS/demo-build.log" configure_and_build build -DCMAKE_BUILD_TYPE=Release || exit 1
  local work receiver port
  work=$(mktemp -d)
  build/tools/agw-receiver --port-file "$work/port" --count 3 --hex >"$work/got" 2>"$work/log" &
  receiver=$!
  trap "kill $receiver 2>/dev/null || true; rm -rf '$work'" EXIT
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { cat "$work/log" >&2; echo "dev.sh: agw-receiver did not start" >&2; exit 1; }
  port=$(<"$work/port")

  local to=(-i 127.0.0.1 -p "$port" -f N0CALL -t APRS)
  echo "\$ tavrin ${to[*]} -m 'Hello from tavrin'"
  build/tavrin "${to[@]}" -m 'Hello from tavrin'
  echo "\$ echo 'Sent through a pipe' | tavrin ${to[*]}"
  echo 'Sent through a pipe' | build/tavrin "${to[@]}"
  echo "\$ tavrin ${to[*]} -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'"
  build/tavrin "${to[@]}" -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'

  wait "$receiver" || { cat "$work/log" >&2; echo "dev.sh: agw-receiver failed" >&2; exit 1; }
  echo "agw-receiver got:"
  cat "$work/got"
}

cmd_package() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  packaging/release.sh package
}

cmd_release() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" \
    "${CROSS_PACKAGES[@]}"
  packaging/release.sh all "$(dpkg --print-architecture)" "${CROSS_ARCHES[@]}"
}

# Adds the inputs that reach new code to fuzz/corpus, for committing.
# FUZZ_JOBS targets run at once (default 4, for a shared machine).
cmd_fuzz_long() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
  FUZZ_JOBS=${FUZZ_JOBS:-4} fuzz/run.sh long 10000000 build-fuzz
}

# BENCH_QUICK=1 (about a minute), BENCH_LONG=1 (1 GiB), BENCH_ONLY=typical|large:
# see bench/run.sh and bench/README.md.
cmd_bench() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release >&2  # stdout: the tables alone
  bench/run.sh build
  [ "${BENCH_ONLY:-all}" != large ] || return 0
  # The fully static tool of the tarballs against the static floor.
  local host
  host=$(dpkg --print-architecture)
  static_build "$host" >&2
  echo
  bench/static.sh "$(static_dir "$host")"
}

cmd_reproduce() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" \
    "${CROSS_PACKAGES[@]}" "${REPRODUCE_PACKAGES[@]}" git
  packaging/release.sh reproduce "$(dpkg --print-architecture)" "${CROSS_ARCHES[@]}"
}

cmd_fresh_check() {
  # And the packages that the other releases install.
  ensure_packages "${FRESH_CHECK_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}"
  PACKAGE_ARCHES="${CROSS_ARCHES[*]}" tests/fresh_check.sh "$@"
}

case "${1:-}" in
  build) cmd_build ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  demo) cmd_demo ;;
  package) cmd_package ;;
  release) cmd_release ;;
  fuzz-long) cmd_fuzz_long ;;
  reproduce) cmd_reproduce ;;
  fresh-check) shift; cmd_fresh_check "$@" ;;
  *)
    sed -n '3,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
