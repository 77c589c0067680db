#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The project's front door: one command a job (usage below). Run as root on a
# fresh Debian 12 or 13 machine, each installs the packages it needs with
# apt-get. The build configurations are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"

# The boards and architectures it names are cmake/boards.txt's.
usage() {
  local debs
  debs=$(board_debs | paste -sd ' ')
  cat <<USAGE
./dev.sh demo         build, then send frames to the loopback receiver and show them
./dev.sh setup        install what the tests need, from apt and from npm (the
                      packages that package-lock.json pins); after it the tests
                      reach no registry
./dev.sh test         setup, then every check and test: shellcheck, the Unicode
                      table, then each preset built and its tests run: release
                      (plain, on the air through Direwolf, packaging, lintian);
                      the static tool of each board (${BOARDS[*]}), its tests
                      under qemu-user as each build's oldest processor; fuzz
                      (each target briefly) and asan (ASan+UBSan); ends with
                      the verdict line
                      "tests: N passed, N failed"
./dev.sh date-check [DATE...]
                      ./dev.sh test in a clone of this commit, once with the
                      machine's clock, then with the clock set to each DATE
                      (default: the dates that catch a month, a year, a leap
                      day or a 32-bit time_t put wrong), in a network namespace
                      with only loopback; one verdict line a date
./dev.sh build        build the tool into build/ (the preset release)
./dev.sh bench        build, then run the benchmarks in bench/ and print their table
./dev.sh package      build the Debian package of this machine into dist/
./dev.sh release      the Debian packages for $debs and
                      the static tarballs of ${BOARDS[*]} into dist/,
                      with SHA256SUMS; each checked, the tests run on its tool;
                      then the apt repository dist/apt/, signed with the key
                      that TAVRIN_APT_KEY or TAVRIN_APT_KEY_FILE names, which
                      must be the project's (packaging/signing-key), else
                      nothing is made; without one, a last line saying it
                      was not made
./dev.sh reproduce    make the release files twice, from two clones of this
                      commit under two umasks one after the other, and name
                      any file that differs
./dev.sh fuzz-long    run each fuzz target (fuzz/) for 10 million inputs and
                      add what reaches new code to fuzz/corpus; then the
                      address-space sweep at every page, not every 16th
./dev.sh fresh-check [RELEASE...]
                      in a fresh root of each Debian RELEASE (default: bookworm
                      trixie; debootstrap, build/fresh-check/), run the quick
                      start: ./dev.sh demo, then ./dev.sh test; for this
                      machine's release, then ./dev.sh release in a root of
                      its own; in a root of another release than this
                      machine's, first install each package built here with
                      apt and send a frame; then apt-check, source-check and
                      vm-check for the same releases, and pi-check
./dev.sh source-check [RELEASE...]
                      the source package as Debian takes it, for each RELEASE
                      (default: bookworm trixie sid): sbuild in a minimal
                      chroot, the release's own lintian, autopkgtest, piuparts
                      (build/source-check/RELEASE/)
./dev.sh apt-check [RELEASE...]
                      the signed apt repository in a fresh root of each
                      RELEASE: install, send, upgrade to a scratch next
                      release, the other architectures' packages, a tampered
                      index refused (build/apt-check/)
./dev.sh vm-check [RELEASE...]
                      boot each Debian RELEASE (default: bookworm trixie) under
                      qemu-system-x86_64 (image cached in build/vm/), install
                      the package with apt, and run the beacon of the README's
                      systemd units and cron recipe through Direwolf as
                      direwolf.service (checks/vm/check.sh)
./dev.sh engines-check [--engines DIR] [ENGINE [CASE...]]
                      tavrin and tavrin-confirm against each packet engine,
                      each frame checked on the air: Direwolf, and QtSoundModem
                      and LinBPQ built from the tarballs in DIR (default
                      ../shared/engines/); each answer of tavrin-receiver
                      --engine held against the real one (checks/engines/)
./dev.sh pi-check [--armv7-in-package]
                      the $(board arm arch) package and the arm tarball on a booted Pi Zero
                      (ARMv6) running Debian 12 $(board arm arch) with systemd, under
                      qemu-system-arm -M raspi0 (checks/pi/check.sh); its image
                      is made once, in build/pi-check/image/ (about 20 min);
                      --armv7-in-package: the package's tavrin replaced by an
                      ARMv7 build first, which must fail
USAGE
}

# ---- The packages each command needs --------------------------------------
BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev)
# The Direwolf tests run a real Direwolf in network and mount namespaces of
# their own and serialize sends with flock (util-linux).
TEST_PACKAGES=(direwolf iproute2 util-linux)
# The packaging tests render the manual page, trace the static tool, and
# make a release in a git checkout of another user's.
TEST_PACKAGES+=(groff-base strace file git)
# The apt lock test holds apt's lock with fcntl, as apt does, from Perl.
TEST_PACKAGES+=(libfile-fcntllock-perl)
# The example systemd units are checked with systemd-analyze verify.
TEST_PACKAGES+=(systemd)
# The completions are tried in bash, zsh and fish.
TEST_PACKAGES+=(zsh fish)
# The Debian package, built the Debian way and checked by lintian.
PACKAGE_PACKAGES=(build-essential dpkg-dev debhelper lintian file)
# The boards of cmake/boards.txt: the Debian packages of their Debian
# architectures, cross-built with Debian's cross toolchains for all but this
# machine's, and the static builds' tests under qemu-user, with the packages
# each row's tests need (multiarch GoogleTest, C library, C++ runtime).
source tools/boards.sh
CROSS_ARCHES=() CROSS_PACKAGES=(qemu-user)
declare -A PACKAGE_ROW=()  # the row that names each NAME:ARCH package
for row in "${BOARDS[@]}"; do
  for arch in $(board "$row" debs); do
    [ "$arch" = "$(dpkg --print-architecture)" ] || CROSS_ARCHES+=("$arch")
  done
  for arch in $(board "$row" arch) $(board "$row" debs); do
    [ "$arch" = "$(dpkg --print-architecture)" ] || CROSS_PACKAGES+=("crossbuild-essential-$arch")
  done
  for package in $(board "$row" packages); do
    CROSS_PACKAGES+=("$package")
    PACKAGE_ROW[$package]=$row
  done
done
# source-check's plain builds of the packages that hold another
# architecture's static programs use that architecture's own cross toolchain.
PLAIN_CROSS_PACKAGES=()
for arch in $(board_debs); do
  ! static_deb "$arch" || PLAIN_CROSS_PACKAGES+=("crossbuild-essential-$arch")
done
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
# vm-check boots a Debian image made with debootstrap and mkfs.ext4 -d,
# from a qcow2 overlay, under qemu-system-x86_64.
VM_CHECK_PACKAGES=(debootstrap qemu-system-x86 qemu-utils e2fsprogs)
# The release's apt repository: its indexes and their signatures, verified
# with gpgv, which Debian 13's gnupg only recommends (and the packaging
# tests' check of it).
APT_REPO_PACKAGES=(apt-utils gnupg gpgv)
# engines-check builds QtSoundModem (Qt 5, with a private PulseAudio as
# its sound card) and LinBPQ from their sources, and runs them beside
# Direwolf in a network namespace.
ENGINES_CHECK_PACKAGES=(direwolf iproute2 util-linux qtbase5-dev qtbase5-dev-tools qt5-qmake
  libqt5serialport5-dev libfftw3-dev libasound2-dev libasound2-plugins libpulse-dev pulseaudio pulseaudio-utils
  gcc make libpaho-mqtt-dev libjansson-dev libminiupnpc-dev zlib1g-dev libconfig-dev libpcap-dev)
# source-check: sbuild and autopkgtest in chroots that mmdebstrap makes,
# unshare mode (newuidmap from uidmap), and piuparts.
SOURCE_CHECK_PACKAGES=(sbuild mmdebstrap uidmap autopkgtest piuparts lintian)
# pi-check boots an emulated Pi Zero: its image is made with debootstrap,
# Debian's rpi kernel with its device tree changed (fdtput) and an initramfs
# (depmod, cpio), the root file system with mkfs.ext4 -d; each run boots it
# from a qcow2 overlay (qemu-img).
PI_CHECK_PACKAGES=(qemu-system-arm qemu-utils device-tree-compiler debootstrap kmod cpio e2fsprogs)
# The checks of the tree: shellcheck, and the Unicode table against its
# generator, which npm ci gives its pinned data. npm ci also installs the
# APRS cookbook's second decoder for the direwolf stage (NPM_DIRS).
CHECK_PACKAGES=(shellcheck nodejs npm)
NPM_DIRS=(tools/unicode tests/direwolf/aprs-parser)
# date-check sets the clock of the suite with libfaketime.
DATE_CHECK_PACKAGES=(faketime git iproute2 util-linux)
source tools/build-lib.sh
source tools/stages.sh

# Installs each named Debian package that is missing (neither installed nor
# provided by an installed package), with one line of notice; apt-get's
# output goes to $LOGS/apt.log. NAME:ARCH adds the foreign architecture ARCH
# to dpkg first, once the mirror is seen to have the packages named for it
# (foreign_packages_exist).
ensure_packages() {
  local missing=() package provided
  provided=$(dpkg-query -W -f='${db:Status-Status} ${Provides}\n' | sed -n 's/^installed //p' |
    tr ',' '\n' | sed 's/ *(.*//; s/^ *//')
  for package in "$@"; do
    [[ " ${missing[*]} " == *" $package "* ]] && continue  # named by two lists
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      grep -qxF "$package" <<<"$provided" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "dev.sh: missing packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
  fi
  local adding=() arch
  for package in "${missing[@]}"; do
    arch=${package#*:}
    [ "$arch" != "$package" ] || continue
    dpkg --print-foreign-architectures | grep -qx "$arch" || [[ " ${adding[*]} " == *" $arch "* ]] ||
      adding+=("$arch")
  done
  if [ ${#adding[@]} -gt 0 ]; then
    foreign_packages_exist "${adding[*]}" "${missing[@]}" || exit 1
    for arch in "${adding[@]}"; do dpkg --add-architecture "$arch"; done
  fi
  echo "dev.sh: installing ${missing[*]}" >&2
  quietly "$LOGS/apt.log" apt_get update || exit 1
  DEBIAN_FRONTEND=noninteractive quietly "$LOGS/apt.log.install" \
    apt_get install -y --no-install-recommends "${missing[@]}" || exit 1
  cat "$LOGS/apt.log.install" >>"$LOGS/apt.log" && rm -f "$LOGS/apt.log.install"
}

# foreign_packages_exist "ARCH..." PACKAGE...: whether the mirror has each
# NAME:ARCH among PACKAGE... for the architectures ARCH that dpkg does not
# know yet, asked of apt with its lists of those architectures too, and
# nothing added to dpkg. It names the cmake/boards.txt row of those it lacks.
foreign_packages_exist() {
  local arches=$1 options=() arch package lacking=() report
  shift
  for arch in "$(dpkg --print-architecture)" $(dpkg --print-foreign-architectures) $arches; do
    options+=(-o "APT::Architectures::=$arch")
  done
  quietly "$LOGS/apt.log" apt_get "${options[@]}" update || return 1
  for package in "$@"; do
    [[ " $arches " == *" ${package#*:} "* ]] || continue
    report=$(apt-cache "${options[@]}" show "$package" 2>&1 >/dev/null) && continue
    lacking+=("$package")
    echo "dev.sh: the row ${PACKAGE_ROW[$package]:-?} of cmake/boards.txt names $package," \
      "which the mirror lacks (apt-cache show: $(paste -sd ' ' <<<"$report"))" >&2
  done
  [ ${#lacking[@]} -eq 0 ] && return 0
  echo "dev.sh: so dpkg's architectures stay as they were, without $arches" >&2
  return 1
}

# ---- The commands -----------------------------------------------------------

cmd_build() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  build_preset release
}

# ensure_npm_packages DIR...: npm ci in each DIR, unless its node_modules
# already holds what its package-lock.json pins (a stamp of the lock file's
# hash, written once npm ci has succeeded).
ensure_npm_packages() {
  local dir stamp
  for dir in "$@"; do
    stamp=$(sha256sum <"$dir/package-lock.json")
    [ "$(cat "$dir/node_modules/.tavrin-installed" 2>/dev/null)" != "$stamp" ] || continue
    echo "dev.sh: npm ci in $dir" >&2
    (cd "$dir" && quietly "$OLDPWD/$LOGS/npm.log" npm ci --no-audit --no-fund) || exit 1
    echo "$stamp" >"$dir/node_modules/.tavrin-installed"
  done
}

cmd_setup() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
    "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" "${APT_REPO_PACKAGES[@]}"
  ensure_npm_packages "${NPM_DIRS[@]}"
}

# Each stage one line (tools/stages.sh). Nothing after the set-up reaches
# a registry.
cmd_test() {
  rm -rf "${LOGS:?}"
  cmd_setup
  stage shellcheck check_shell_scripts
  stage unicode check_unicode_table
  build_stage release
  ctest_stage plain release -LE 'direwolf|packaging'
  ctest_stage direwolf release -L direwolf
  ctest_stage packaging release -L packaging
  stage lintian packaging/release.sh lint
  # The static tool, as in the tarballs, for each board: its tests under
  # qemu-user as the processor of the oldest board the build is for, then
  # as each further model of the row (cmake/boards.txt).
  local row preset cpu
  for row in "${BOARDS[@]}"; do
    preset=$(board "$row" preset)
    build_stage "$preset"
    board_stage "$row" "$preset"
    for cpu in $(board "$row" cpus | cut -s -d' ' -f2-); do
      build_stage "$preset-$cpu"
      board_stage "$row" "$preset-$cpu"
    done
  done
  build_stage fuzz
  ctest_stage fuzz fuzz
  build_stage asan
  ctest_stage asan asan
  verdict
}

# Every shell script of the tree: the *.sh files, and the others whose #!
# line starts bash or sh.
shell_scripts() {
  find . \( -name .git -o -name node_modules -o -path './build*' -o -path ./dist -o -path ./fuzz/corpus \) \
    -prune -o -type f -print | sort | while IFS= read -r file; do
    case $file in
      *.sh) echo "$file" ;;
      *) if head -n 1 "$file" | grep -qE '^#!(/usr/bin/env |/bin/)(ba)?sh$'; then echo "$file"; fi ;;
    esac
  done
}
check_shell_scripts() {
  local scripts
  mapfile -t scripts < <(shell_scripts)
  printf '%s\n' "${scripts[@]}"
  shellcheck "${scripts[@]}"  # settings: .shellcheckrc
}

# src/cli/unicode_tables.cc is what tools/unicode generates from its pinned data.
check_unicode_table() {
  (cd tools/unicode && node generate.mjs --check)
}

# Sends three frames to the loopback receiver, then shows what it got. The
# build's output is shown only when it fails.
cmd_demo() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  quietly "$LOGS/demo-build.log" build_preset release || exit 1
  build_facts "$(preset_dir release)"
  local work receiver port
  work=$(mktemp -d)
  "$TAVRIN_RECEIVER" --port-file "$work/port" --count 3 --hex >"$work/got" 2>"$work/log" &
  receiver=$!
  # shellcheck disable=SC2064 # this function's locals are gone when the script exits
  trap "kill $receiver 2>/dev/null || true; rm -rf '${work:?}'" EXIT
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || { cat "$work/log" >&2; echo "dev.sh: tavrin-receiver did not start" >&2; exit 1; }
  port=$(<"$work/port")

  local to=(-i 127.0.0.1 -p "$port" -f N0CALL -t APRS)
  echo "\$ tavrin ${to[*]} -m 'Hello from tavrin'"
  "$TAVRIN_TOOL" "${to[@]}" -m 'Hello from tavrin'
  echo "\$ echo 'Sent through a pipe' | tavrin ${to[*]}"
  echo 'Sent through a pipe' | "$TAVRIN_TOOL" "${to[@]}"
  echo "\$ tavrin ${to[*]} -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'"
  "$TAVRIN_TOOL" "${to[@]}" -c 1 -d WIDE1-1 -d WIDE2-1 -m 'Via two digipeaters'

  wait "$receiver" || { cat "$work/log" >&2; echo "dev.sh: tavrin-receiver failed" >&2; exit 1; }
  echo "tavrin-receiver got:"
  cat "$work/got"
}

cmd_package() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  packaging/release.sh package
}

cmd_release() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" \
    "${CROSS_PACKAGES[@]}" "${APT_REPO_PACKAGES[@]}"
  packaging/release.sh all "$(dpkg --print-architecture)" "${CROSS_ARCHES[@]}"
}

# Adds the inputs that reach new code to fuzz/corpus, for committing.
# FUZZ_JOBS targets run at once (default 4, for a shared machine).
cmd_fuzz_long() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
  FUZZ_JOBS=${FUZZ_JOBS:-4} fuzz/run.sh long 10000000
  TAVRIN_FINE_MEMORY_SWEEP=1 ctest --preset release --output-on-failure -L '^address-space$'
}

# BENCH_QUICK=1 (about a minute), BENCH_LONG=1 (1 GiB), BENCH_ONLY=typical|large:
# see bench/run.sh and bench/README.md.
cmd_bench() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
  build_preset release >&2  # stdout: the tables alone
  bench/run.sh "$(preset_dir release)"
  [ "${BENCH_ONLY:-all}" != large ] || return 0
  # The fully static tool of the tarballs against the static floor.
  build_preset static >&2
  echo
  bench/static.sh "$(preset_dir static)"
  # A confirmed send against tavrin's send alone.
  echo
  bench/confirm.sh "$(preset_dir release)"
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
  PACKAGE_ARCHES="${CROSS_ARCHES[*]}" checks/fresh/check.sh "$@"
  cmd_apt_check "$@"
  cmd_source_check "$@"
  cmd_vm_check "$@"
  cmd_pi_check
}

cmd_date_check() {
  ensure_packages "${DATE_CHECK_PACKAGES[@]}"
  checks/date/check.sh "$@"
}

cmd_source_check() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${APT_REPO_PACKAGES[@]}" \
    "${SOURCE_CHECK_PACKAGES[@]}" "${PLAIN_CROSS_PACKAGES[@]}" git
  checks/source/check.sh "$@"
}

cmd_apt_check() {
  ensure_packages "${FRESH_CHECK_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}" "${APT_REPO_PACKAGES[@]}"
  checks/apt/check.sh "$@"
}

cmd_vm_check() {
  ensure_packages "${VM_CHECK_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${PACKAGE_PACKAGES[@]}"
  checks/vm/check.sh "$@"
}

cmd_engines_check() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${ENGINES_CHECK_PACKAGES[@]}"
  checks/engines/engines_check.sh "$@"
}

cmd_pi_check() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}" \
    "${PI_CHECK_PACKAGES[@]}"
  checks/pi/check.sh "$@"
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
  setup) cmd_setup ;;
  date-check) shift; cmd_date_check "$@" ;;
  fresh-check) shift; cmd_fresh_check "$@" ;;
  vm-check) shift; cmd_vm_check "$@" ;;
  source-check) shift; cmd_source_check "$@" ;;
  apt-check) shift; cmd_apt_check "$@" ;;
  pi-check) shift; cmd_pi_check "$@" ;;
  engines-check) shift; cmd_engines_check "$@" ;;
  *) usage >&2; exit 2 ;;
esac
