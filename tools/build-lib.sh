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
  if "$@" >"$log" 2>&1; then return 0; fi
  local status=$?
  tail -n 40 "$log" >&2
  echo "dev.sh: failed: $* (full log: $log)" >&2
  return "$status"
}

# configure_and_build DIR [CMAKE OPTIONS...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The GNU triplet of a Debian architecture.
gnu_type() {
  dpkg-architecture -qDEB_HOST_GNU_TYPE -a"$1" 2>/dev/null
}

# The fully static tool of the tarballs, with its tests run under qemu-user
# as the processor of the oldest board each build is for (the toolchain files
# in cmake/toolchains/ name it: TAVRIN_EMULATOR_CPU). Debian's armhf
# toolchain and C library assume ARMv7, so the 32-bit ARM build, from ARMv6
# up, is armel's: the arm tarball and the armhf package ship it.

# The static build of Debian architecture ARCH's release files.
static_arch() {
  if [ "$1" = armhf ]; then echo armel; else echo "$1"; fi
}
# The machine name in a static build's tarball and build directory.
static_name() {
  if [ "$1" = armel ]; then echo arm; else echo "$1"; fi
}
# The processor models a static build's tests run on: the toolchain file's
# first, then these.
declare -A STATIC_EXTRA_CPUS=([armel]=cortex-a7)
static_toolchain() {
  echo "cmake/toolchains/$(gnu_type "$1").cmake"
}
static_cpus() {
  sed -n 's/^set(TAVRIN_EMULATOR_CPU \([^ ]*\) .*/\1/p' "$(static_toolchain "$1")"
  [ -z "${STATIC_EXTRA_CPUS[$1]:-}" ] || echo "${STATIC_EXTRA_CPUS[$1]}"
}
# static_arches ARCH...: the static builds that the release files of the
# Debian architectures ARCH need, one a line.
static_arches() {
  local arch
  for arch in "$@"; do static_arch "$arch"; done | awk '!seen[$0]++'
}
# static_targets ARCH...: "ARCH CPU" for each of them, once for each
# processor model its tests run on.
static_targets() {
  local arch cpu
  for arch in $(static_arches "$@"); do
    for cpu in $(static_cpus "$arch"); do echo "$arch $cpu"; done
  done
}

# static_dir ARCH [CPU]: the build directory, build-static for this machine,
# build-NAME cross-built; with CPU, other than the first model, the tests
# built to run on it (build-NAME-CPU), on the tool of the first.
static_dir() {
  local dir=build-$(static_name "$1")
  [ "$1" != "$(dpkg --print-architecture)" ] || dir=build-static
  if [ -n "${2:-}" ] && [ "$2" != "$(static_cpus "$1" | head -n 1)" ]; then dir+=-$2; fi
  echo "$dir"
}
# static_options ARCH [CPU]: its CMake options. Build paths are mapped to "."
# in what the compiler writes, so that the tool's bytes do not depend on
# where the checkout is.
static_options() {
  printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DTAVRIN_STATIC=ON -DTAVRIN_DIREWOLF_TEST=OFF \
    "-DCMAKE_TOOLCHAIN_FILE=$(static_toolchain "$1")" \
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=$PWD=." "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$PWD=."
  local dir first
  dir=$(static_dir "$@") first=$(static_dir "$1")
  if [ "$dir" != "$first" ]; then
    printf '%s\n' "-DTAVRIN_EMULATOR_CPU=$2" "-DTAVRIN_TESTED_BINARY=$PWD/$first/tavrin"
  fi
}
# static_build ARCH [CPU]
static_build() {
  local options
  mapfile -t options < <(static_options "$@")
  configure_and_build "$(static_dir "$@")" "${options[@]}"
}

# The version, from its one home: project() in CMakeLists.txt.
VERSION=$(sed -n 's/^project(tavrin VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
