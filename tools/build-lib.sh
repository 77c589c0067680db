# SPDX-License-Identifier: MIT
# Shell functions shared by dev.sh and the scripts it runs (packaging/,
# checks/, tools/check-lib.sh). Run preset_dir and the commands that build
# from the top of the source tree.

JOBS=${JOBS:-$(nproc)}
# Full output of builds, package installs and test stages, under the
# project's build/ whatever the environment says: ./dev.sh test empties it.
# shellcheck disable=SC2034 # read by the scripts that source this file
LOGS=build/logs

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

# apt_get ARG...: apt-get ARG..., waiting while another apt holds one of
# its locks, up to TAVRIN_APT_LOCK_TIMEOUT seconds (default 600).
# DPkg::Lock::Timeout waits for dpkg's locks alone; the lists' and the
# archives' locks fail at once, so a run that failed on one of those is tried
# again every 2 s. Past the timeout it fails with a line naming the lock.
apt_get() {
  local timeout=${TAVRIN_APT_LOCK_TIMEOUT:-600} start=$SECONDS errors status lock
  errors=$(mktemp)
  while :; do
    status=0
    apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors" || status=$?
    lock=$(sed -n 's/^E: Could not get lock \([^ ]*[^ .]\).*/\1/p' "$errors" | head -n 1)
    if [ "$status" -eq 0 ] || [ -z "$lock" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ $((SECONDS - start)) -ge "$timeout" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      echo "dev.sh: apt-get $*: the lock $lock was still held by another process after $timeout s" >&2
      return "$status"
    fi
    sleep 2
  done
}

# build_preset PRESET: configures and builds the configuration PRESET of
# CMakePresets.json in its build directory, preset_dir PRESET.
build_preset() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$JOBS"
}
# The binaryDir of the preset, as CMakePresets.json gives it.
preset_dir() {
  cmake -D "PRESET=$1" -P tools/preset-dir.cmake
}

# build_facts DIR: the facts of the configured build directory DIR
# (TAVRIN_VERSION, TAVRIN_TOOL, TAVRIN_EMULATOR_CPU...: cmake/build-facts.cmake),
# set in the caller's shell.
build_facts() {
  [ -f "$1/build-facts.sh" ] || { echo "dev.sh: $1 is not a configured build (no build-facts.sh)" >&2; return 1; }
  # shellcheck source=/dev/null # written by the build
  source "$1/build-facts.sh"
  [ -n "$TAVRIN_VERSION" ] || { echo "dev.sh: $1/build-facts.sh names no version" >&2; return 1; }
}

# The Debian mirror apt-get uses here for RELEASE, or for this machine's
# own release: the same mirror serves the others.
debian_mirror() {
  local release host_release
  host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
  for release in "$1" "$host_release"; do
    {
      sed -E 's/\[[^]]*\] *//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v suite="$release" '$1 == "deb" && $3 == suite { print $2 }'
      awk -v suite="$release" '/^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) print uri }' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null
    } | head -n 1 | grep . && return 0
  done
  return 1
}

# The upstream version of debian/changelog's latest entry (VERSION of
# VERSION-N), and the patch release after it, which the scratch releases
# that prove upgrades are made as (packaging/scratch-bump.sh).
changelog_version() {
  local version
  version=$(dpkg-parsechangelog -S Version)
  echo "${version%-*}"
}
next_patch_version() {
  local version
  version=$(changelog_version)
  echo "${version%.*}.$((${version##*.} + 1))"
}

# The version of the project's own packages (packaging/release.sh, its apt
# repository): debian/changelog's VERSION-N as VERSION-0tavrinN, a revision
# Debian never uses, so that apt never takes the one for the other; Debian's
# VERSION-N of the same source ranks above it. project_deb ARCH: the file
# packaging/release.sh makes of the package of ARCH, the one place its name
# is written.
project_deb_version() {
  local version
  version=$(dpkg-parsechangelog -S Version)
  echo "${version%-*}-0tavrin${version##*-}"
}
project_deb() {
  echo "build/deb/$1/tavrin_$(project_deb_version)_$1.deb"
}

# The boards of the static builds and Debian packages: BOARDS, board NAME
# FIELD, board_of ARCH (cmake/boards.txt).
# shellcheck source=boards.sh
source "$(dirname "${BASH_SOURCE[0]}")/boards.sh"

# The boards whose release files the Debian architectures ARCH... need, one
# a line.
boards_of_debs() {
  local arch
  for arch in "$@"; do board_of "$arch"; done | awk '!seen[$0]++'
}
# The preset and the build directory of board NAME's static build.
board_preset() {
  board "$1" preset
}
board_dir() {
  preset_dir "$(board_preset "$1")"
}
