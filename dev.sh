#!/usr/bin/env bash
# The project's commands. Run as root on a fresh Debian 12 machine, each
# installs the build packages it needs with apt-get.
#
#   ./dev.sh demo    build, then send frames to the loopback receiver and show them
#   ./dev.sh test    build and run every test, plain, under ASan+UBSan, linked
#                    statically, and cross-built for armhf and arm64 under
#                    qemu-user; each fuzz target for 30 seconds; lintian on
#                    the Debian package
#   ./dev.sh build   build the tool into build/
#   ./dev.sh bench   build, then run the benchmarks in bench/ and print their table
#   ./dev.sh package build the Debian package of this machine into dist/
#   ./dev.sh release the Debian packages and static tarballs for amd64, arm64
#                    and armhf into dist/
#   ./dev.sh fuzz-long  run each fuzz target (fuzz/) for 10 million inputs
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev)
# The end-to-end test runs a real Direwolf in a network namespace of its own.
TEST_PACKAGES=(direwolf iproute2 util-linux)
# The packaging tests render the manual page, and trace the static tool.
TEST_PACKAGES+=(groff-base strace file)
# The Debian package, built the Debian way and checked by lintian.
PACKAGE_PACKAGES=(build-essential dpkg-dev debhelper lintian file)
# Cross builds for the Raspberry Pi (arm64, armhf): Debian's cross
# toolchains; through multiarch the targets' GoogleTest, C library (the
# package's Depends come from its symbols file) and C++ runtime, which the
# tests run against; and qemu-user to run them.
CROSS_ARCHES=(arm64 armhf)
CROSS_PACKAGES=(qemu-user)
for arch in "${CROSS_ARCHES[@]}"; do
  CROSS_PACKAGES+=("crossbuild-essential-$arch" "libgtest-dev:$arch" "libc6:$arch" "libstdc++6:$arch")
done
VERSION=0.1.0
# The benchmarks compare against a C floor, Python and socat.
BENCH_PACKAGES=(gcc hyperfine socat valgrind strace time python3)
# The fuzz targets need clang with libFuzzer; clang 14 cannot compile
# std::expected from libstdc++ 12, clang 19 can.
FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev)
JOBS=$(nproc)

# Installs each named Debian package that is missing; NAME:ARCH adds the
# foreign architecture ARCH to dpkg first.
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
  for package in "${missing[@]}"; do
    case $package in
      *:*)
        dpkg --print-foreign-architectures | grep -qx "${package#*:}" ||
          dpkg --add-architecture "${package#*:}"
        ;;
    esac
  done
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
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
    "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}"
  configure_and_build build -DCMAKE_BUILD_TYPE=Release
  ctest --test-dir build --output-on-failure -j "$JOBS"
  static_test
  cross_test armhf
  cross_test arm64
  lint_package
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

# The GNU triplet of a Debian architecture.
gnu_type() {
  dpkg-architecture -qDEB_HOST_GNU_TYPE -a"$1" 2>/dev/null
}

# build_deb ARCH: makes build/deb/ARCH/tavrin_VERSION_ARCH.deb with
# dpkg-buildpackage, cross-built unless ARCH is this machine's. It writes its
# results beside the source tree, so it builds a copy of the project's files
# (those git tracks or would) under build/deb/ARCH/.
build_deb() {
  local arch=$1 dir=build/deb/$1 options=(-us -uc -b) build_options="parallel=$JOBS"
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    # The targets' tests run under qemu-user in cross_test instead.
    options+=(-a "$arch" -Pnocheck)
    build_options+=" nocheck"
  fi
  rm -rf "$dir"
  mkdir -p "$dir/tavrin-$VERSION"
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$dir/tavrin-$VERSION"
  echo "dev.sh: dpkg-buildpackage ${options[*]} (log: $dir/build.log)" >&2
  (cd "$dir/tavrin-$VERSION" && DEB_BUILD_OPTIONS=$build_options dpkg-buildpackage "${options[@]}") \
    >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log" >&2; return 1; }
  [ -f "$dir/tavrin_${VERSION}_$arch.deb" ]
}

# lint_package [ARCH]: builds the Debian package (of this machine by
# default), checks its fields and contents and runs lintian on it: no error,
# no warning (pedantic and info tags are shown too).
lint_package() {
  local arch=${1:-$(dpkg --print-architecture)}
  local deb=build/deb/$arch/tavrin_${VERSION}_$arch.deb
  build_deb "$arch"
  bash tests/packaging/package_test.sh "$deb"
  lintian --pedantic --display-info --fail-on error,warning "$deb"
  echo "lintian: $(basename "$deb"): no error, no warning"
}

# static_build ARCH: the fully static tool and its tests in build-static
# (this machine) or build-ARCH (cross-built, tests under qemu-user).
static_build() {
  local arch=$1
  if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    configure_and_build build-static -DCMAKE_BUILD_TYPE=Release -DTAVRIN_STATIC=ON
  else
    configure_and_build "build-$arch" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_STATIC=ON \
      -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$(gnu_type "$arch").cmake"
  fi
}

# static_test: the unit and process tests against the fully static tool,
# and that it opens no file for an IPv6 send.
static_test() {
  static_build "$(dpkg --print-architecture)"
  ctest --test-dir build-static --output-on-failure -j "$JOBS"
}

# cross_test ARCH: cross-builds the static tool and the tests for ARCH and
# runs them under qemu-user.
cross_test() {
  static_build "$1"
  ctest --test-dir "build-$1" --output-on-failure -j "$JOBS"
}

# static_tarball ARCH: dist/tavrin-VERSION-linux-ARCH.tar.gz, holding
# tavrin-VERSION/ with the stripped static tool, its manual page and
# completions, LICENSE and README.md.
static_tarball() {
  local arch=$1 dir build tarball
  build=build-$arch
  [ "$arch" = "$(dpkg --print-architecture)" ] && build=build-static
  static_build "$arch"
  dir=build/tarball/$arch/tavrin-$VERSION
  rm -rf "$dir"
  mkdir -p "$dir/completions"
  "$(gnu_type "$arch")-strip" -o "$dir/tavrin" "$build/tavrin"
  cp man/tavrin.1 LICENSE README.md "$dir/"
  cp completions/tavrin.bash completions/_tavrin completions/tavrin.fish "$dir/completions/"
  tarball=dist/tavrin-$VERSION-linux-$arch.tar.gz
  mkdir -p dist
  # Same files, same bytes: fixed owner, order and times.
  tar -c -C "$(dirname "$dir")" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$(dpkg-parsechangelog -S Timestamp)" "tavrin-$VERSION" | gzip -9 -n >"$tarball"
  bash tests/packaging/tarball_test.sh "$tarball" "$arch"
}

cmd_package() {
  local arch
  arch=$(dpkg --print-architecture)
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  build_deb "$arch"
  mkdir -p dist
  cp "build/deb/$arch/tavrin_${VERSION}_$arch.deb" dist/
  echo "dist/tavrin_${VERSION}_$arch.deb"
}

cmd_release() {
  local host arch
  host=$(dpkg --print-architecture)
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" \
    "${CROSS_PACKAGES[@]}"
  rm -rf dist
  mkdir -p dist
  for arch in "$host" "${CROSS_ARCHES[@]}"; do
    lint_package "$arch"
    cp "build/deb/$arch/tavrin_${VERSION}_$arch.deb" dist/
    static_tarball "$arch"
  done
  ls -l dist
}

cmd_fuzz_long() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
  fuzz/run.sh long 10000000 build-fuzz
}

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
  release) cmd_release ;;
  fuzz-long) cmd_fuzz_long ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
