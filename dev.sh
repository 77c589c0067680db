#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project's commands. Run as root on a fresh Debian 12 machine, each
# installs the packages it needs with apt-get.
#
#   ./dev.sh demo    build, then send frames to the loopback receiver and show them
#   ./dev.sh test    build and run every test: plain, on the air through Direwolf,
#                    packaging (lintian included), linked statically, cross-built
#                    for armhf and arm64 under qemu-user, fuzz smoke (30 s a
#                    target) and under ASan+UBSan; ends with the verdict line
#                    "tests: N passed, N failed"
#   ./dev.sh build   build the tool into build/
#   ./dev.sh bench   build, then run the benchmarks in bench/ and print their table
#   ./dev.sh package build the Debian package of this machine into dist/
#   ./dev.sh release the Debian packages and static tarballs for amd64, arm64
#                    and armhf into dist/
#   ./dev.sh fuzz-long  run each fuzz target (fuzz/) for 10 million inputs and
#                    add what reaches new code to fuzz/corpus
#   ./dev.sh fresh-check  in a fresh Debian 12 root (debootstrap, build/fresh-check/),
#                    run the quick start: ./dev.sh demo, then ./dev.sh test
set -euo pipefail
cd "$(dirname "$0")"

BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev)
# The Direwolf tests run a real Direwolf in network and mount namespaces of
# their own and serialize sends with flock (util-linux).
TEST_PACKAGES=(direwolf iproute2 util-linux)
# The packaging tests render the manual page, and trace the static tool.
TEST_PACKAGES+=(groff-base strace file)
# The example systemd units are checked with systemd-analyze verify.
TEST_PACKAGES+=(systemd)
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
# The static tool is measured against the static floor with perf's task-clock.
BENCH_PACKAGES+=(linux-perf)
# The fuzz targets need clang with libFuzzer; clang 14 cannot compile
# std::expected from libstdc++ 12, clang 19 can.
FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev)
# fresh-check makes the root with debootstrap and copies the tracked files.
FRESH_CHECK_PACKAGES=(debootstrap git)
JOBS=$(nproc)
# Full output of builds, package installs and test stages.
LOGS=build/logs

# quietly LOG COMMAND...: runs COMMAND with all its output in LOG; when it
# fails, shows the end of LOG and its path.
quietly() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if "$@" >"$log" 2>&1; then return 0; fi
  local status=$?
  tail -n 40 "$log" >&2
  echo "dev.sh: failed: $* (full log: $log)" >&2
  return "$status"
}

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
  stage lintian lint_package
  # The tool linked fully statically, as in the tarballs: natively, then
  # cross-built for each target and run under qemu-user.
  local arch options dir
  for arch in "$(dpkg --print-architecture)" "${CROSS_ARCHES[@]}"; do
    mapfile -t options < <(static_options "$arch")
    dir=$(static_dir "$arch")
    build_stage "${dir#build-}" "$dir" "${options[@]}"
    CTEST_NOTE=$(left_out_note "$dir" "the direwolf stage, which runs on the dynamic build") \
      ctest_stage "${dir#build-}" "$dir"
  done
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
  build/tools/tavrin-receiver --port-file "$work/port" --count 3 --hex >"$work/got" 2>"$work/log" &
  receiver=$!
  trap "kill $receiver 2>/dev/null || true; rm -rf '$work'" EXIT
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { cat "$work/log" >&2; echo "dev.sh: tavrin-receiver did not start" >&2; exit 1; }
  port=$(<"$work/port")

  local to=(-i 127.0.0.1 -p "$port" -f N0CALL -t APRS)
  echo "\$ tavrin ${to[*]} -m 'Hello from tavrin'"
  build/tavrin "${to[@]}" -m 'Hello from tavrin'
  echo "\$ echo 'Sent through a pipe' | tavrin ${to[*]}"
  echo 'Sent through a pipe' | build/tavrin "${to[@]}"
  echo "\$ tavrin ${to[*]} -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'"
  build/tavrin "${to[@]}" -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'

  wait "$receiver" || { cat "$work/log" >&2; echo "dev.sh: tavrin-receiver failed" >&2; exit 1; }
  echo "tavrin-receiver got:"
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
    # The targets' tests run under qemu-user in ./dev.sh test instead.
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

# The fully static tool and its tests for ARCH: the build directory
# (build-static for this machine, build-ARCH cross-built, its tests under
# qemu-user) and its CMake options.
static_dir() {
  if [ "$1" = "$(dpkg --print-architecture)" ]; then echo build-static; else echo "build-$1"; fi
}
static_options() {
  printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DTAVRIN_STATIC=ON -DTAVRIN_DIREWOLF_TEST=OFF
  [ "$1" = "$(dpkg --print-architecture)" ] ||
    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(gnu_type "$1").cmake"
}
static_build() {
  local options
  mapfile -t options < <(static_options "$1")
  configure_and_build "$(static_dir "$1")" "${options[@]}"
}

# static_tarball ARCH: dist/tavrin-VERSION-linux-ARCH.tar.gz, holding
# tavrin-VERSION/ with the stripped static tool, its manual page and
# completions, LICENSE and README.md.
static_tarball() {
  local arch=$1 dir build tarball
  build=$(static_dir "$arch")
  quietly "$LOGS/release-$build.log" static_build "$arch" || return 1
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

# The Debian mirror apt-get uses here, for bookworm's main component.
debian_mirror() {
  {
    sed -E 's/\[[^]]*\] *//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" && $3 == "bookworm" { print $2 }'
    awk '/^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") print uri }' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null
  } | head -n 1
}

# Proves the quick start on a machine with nothing installed: a fresh Debian
# 12 minbase root made with debootstrap under build/fresh-check/, the tracked
# files of this checkout copied in (with their changes not yet committed),
# then ./dev.sh demo and ./dev.sh test as root in a chroot, with /proc, /sys
# and /dev mounted in a mount namespace of its own and unmounted after.
# Downloaded packages are kept in build/fresh-check/cache between runs; the
# root itself is made anew each time.
cmd_fresh_check() {
  ensure_packages "${FRESH_CHECK_PACKAGES[@]}"
  [ "$(id -u)" -eq 0 ] || { echo "dev.sh: fresh-check must run as root" >&2; exit 1; }
  local dir=$PWD/build/fresh-check mirror
  local root=$dir/root
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || { echo "dev.sh: no bookworm mirror in /etc/apt/sources.list*" >&2; exit 1; }
  if [ -d "$root" ]; then
    # A root left by an interrupted run may still have something mounted.
    if grep -q " $root/" /proc/mounts; then
      echo "dev.sh: $root still has mounts; unmount them first" >&2
      exit 1
    fi
    rm -rf "$root"
  fi
  mkdir -p "$dir/cache"
  echo "fresh-check: debootstrap --variant=minbase bookworm (log $dir/debootstrap.log)"
  quietly "$dir/debootstrap.log" \
    debootstrap --variant=minbase --cache-dir="$dir/cache" bookworm "$root" "$mirror" || exit 1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mkdir -p "$root/root/tavrin"
  git ls-files -z | while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$root/root/tavrin"
  echo "fresh-check: ./dev.sh demo, then ./dev.sh test, in the chroot (log $dir/run.log)"
  local status=0
  unshare -m -- bash -c '
    set -e
    root=$1
    # A root that is a mount point, so that namespaces made inside the
    # chroot (the Direwolf tests make their own) can change its propagation.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    status=0
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 bash -c "cd /root/tavrin && ./dev.sh demo && ./dev.sh test" </dev/null || status=$?
    umount -R "$root"
    exit "$status"
  ' fresh-check "$root" 2>&1 | tee "$dir/run.log" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "fresh-check: passed: the quick start works on a fresh Debian 12"
  else
    echo "fresh-check: FAILED (exit status $status; log $dir/run.log)"
  fi
  return "$status"
}

case "${1:-}" in
  build) cmd_build ;;
  test) cmd_test ;;
  bench) cmd_bench ;;
  demo) cmd_demo ;;
  package) cmd_package ;;
  release) cmd_release ;;
  fuzz-long) cmd_fuzz_long ;;
  fresh-check) cmd_fresh_check ;;
  *)
    sed -n '3,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
