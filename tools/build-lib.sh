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

# The version, from its one home: project() in CMakeLists.txt.
VERSION=$(sed -n 's/^project(tavrin VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
