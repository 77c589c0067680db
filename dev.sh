#!/usr/bin/env bash
# The project's commands. Run as root on a fresh Debian 12 machine, each
# installs the build packages it needs with apt-get.
#
#   ./dev.sh demo    build, then send frames to the loopback receiver and show them
#   ./dev.sh test    build and run every test, plain and under ASan+UBSan, and each
#                    fuzz target for 30 seconds
#   ./dev.sh build   build the tool into build/
#   ./dev.sh bench   build, then run the benchmarks in bench/ and print their table
#   ./dev.sh package build, then make the Debian package build/tavrin_0.1.0_amd64.deb
#   ./dev.sh fuzz-long  run each fuzz target (fuzz/) for 10 million inputs
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev)
# The end-to-end test runs a real Direwolf in a network namespace of its own.
TEST_PACKAGES=(direwolf iproute2 util-linux)
# The packaging tests render the manual page and make the Debian package.
TEST_PACKAGES+=(groff-base dpkg-dev)
# The benchmarks compare against a C floor, Python and socat.
BENCH_PACKAGES=(gcc hyperfine socat valgrind strace time python3)
# The fuzz targets need clang with libFuzzer; clang 14 cannot compile
# std::expected from libstdc++ 12, clang 19 can.
FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev)
JOBS=$(nproc)

# Installs each named Debian package that is missing.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "dev.sh: missing packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
  fi
  echo "dev.sh: installing ${missing[*]}" >&2
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# configure_and_build DIR [CMAKE OPTIONS...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

cmd_build() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
}

cmd_test() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
  ctest --test-dir build --output-on-failure -j "$JOBS"
  fuzz/run.sh smoke 30 build-fuzz
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$JOBS"
}

# Sends three frames to the loopback receiver, then shows what it got.
cmd_demo() {
  cmd_build
  local work receiver port
  work=$(mktemp -d)
  build/tools/agw-receiver --port-file "$work/port" --count 3 --hex >"$work/got" &
  receiver=$!
  trap "kill $receiver 2>/dev/null || true; rm -rf '$work'" EXIT
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { echo "dev.sh: agw-receiver did not start" >&2; exit 1; }
  port=$(<"$work/port")

  local to=(-i 127.0.0.1 -p "$port" -f N0CALL -t APRS)
  echo "\$ tavrin ${to[*]} -m 'Hello from tavrin'"
  build/tavrin "${to[@]}" -m 'Hello from tavrin'
  echo "\$ echo 'Sent through a pipe' | tavrin ${to[*]}"
  echo 'Sent through a pipe' | build/tavrin "${to[@]}"
  echo "\$ tavrin ${to[*]} -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'"
  build/tavrin "${to[@]}" -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'

  wait "$receiver"
  echo "agw-receiver got:"
  cat "$work/got"
}

cmd_package() {
  cmd_build
  ensure_packages dpkg-dev
  cpack --config build/CPackConfig.cmake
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
  configure_and_build build -DCMAKE_BUILD_TYPE=Release >&2  # stdout: the table alone
  bench/run.sh build
}

case "${1:-}" in
  build) cmd_build ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  demo) cmd_demo ;;
  package) cmd_package ;;
  fuzz-long) cmd_fuzz_long ;;
  *)
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
