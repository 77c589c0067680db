# SPDX-License-Identifier: MIT
# Shell functions shared by dev.sh and the scripts it runs (packaging/,
# tests/fresh_check.sh). Source it from the top of the source tree.

JOBS=${JOBS:-$(nproc)}
# Full output of builds, package installs and test stages.
LOGS=${LOGS:-build/logs}

# quietly LOG COMMAND...: runs COMMAND with all its output in LOG; when it
# fails, shows the end of LOG and its path.
quietly() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || return 0
  tail -n 40 "$log" >&2
  echo "dev.sh: failed: $* (full log: $log)" >&2
  return "$status"
}

# build_preset PRESET: configures and builds the configuration PRESET of
# CMakePresets.json in its build directory, preset_dir PRESET.
build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}
# The binaryDir of the preset: build/ for release, build-PRESET for the others.
preset_dir() {
  if [ "$1" = release ]; then echo build; else echo "build-$1"; fi
}

# The GNU triplet of a Debian architecture.
gnu_type() {
  dpkg-architecture -qDEB_HOST_GNU_TYPE -a"$1" 2>/dev/null
}

# The fully static tool of the tarballs, each build a preset whose tests run
# under qemu-user as the processor of the oldest board it is for (the
# toolchain files in cmake/toolchains/ name it: TAVRIN_EMULATOR_CPU).
# Debian's armhf toolchain and C library assume ARMv7, so the 32-bit ARM
# build, from ARMv6 up, is armel's: the arm tarball and the armhf package
# ship it.

# The static build of Debian architecture ARCH's release files.
static_arch() {
  if [ "$1" = armhf ]; then echo armel; else echo "$1"; fi
}
# The machine name in a static build's tarball and preset.
static_name() {
  if [ "$1" = armel ]; then echo arm; else echo "$1"; fi
}
# static_arches ARCH...: the static builds that the release files of the
# Debian architectures ARCH need, one a line.
static_arches() {
  local arch
  for arch in "$@"; do static_arch "$arch"; done | awk '!seen[$0]++'
}
# The preset of the static build ARCH: static for this machine, else the
# machine's name.
static_preset() {
  if [ "$1" = "$(dpkg --print-architecture)" ]; then echo static; else static_name "$1"; fi
}
static_dir() {
  preset_dir "$(static_preset "$1")"
}
# The processor model the tests of a configured build directory run on.
emulated_cpu() {
  sed -n 's/^TAVRIN_EMULATOR_CPU:[A-Z]*=//p' "$1/CMakeCache.txt"
}
static_build() {
  build_preset "$(static_preset "$1")"
}

# The version, from its one home: project() in CMakeLists.txt.
# shellcheck disable=SC2034 # for the scripts that source this file
VERSION=$(sed -n 's/^project(tavrin VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
