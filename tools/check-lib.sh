# SPDX-License-Identifier: MIT
# Shell functions of the checks that run what was built and packaged, for
# packaging/ (release.sh), checks/ (apt/root.sh, fresh/install.sh) and
# the tests: failure reports, a receiver on loopback, the installs that
# the mirror may not serve, and the instruction-set checks the board table
# names. Sourcing it sets nothing of the shell's (options, traps); with it
# come tools/build-lib.sh's functions (quietly, build_facts, the board table).

# shellcheck source=build-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/build-lib.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# start_receiver RECEIVER [ARGS...]: starts the loopback receiver (a command
# line that ends with its options) in the background with its frames in
# $scratch/got (the caller's scratch directory), and returns once it
# listens: its process in $receiver_pid, its port in $receiver_port.
start_receiver() {
  : "${scratch:?start_receiver needs a scratch directory}"
  rm -f "$scratch/port"
  "$@" --port-file "$scratch/port" >"$scratch/got" 2>"$scratch/receiver.log" &
  # shellcheck disable=SC2034 # both are read by the scripts that source this file
  receiver_pid=$!
  for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.05; done
  [ -s "$scratch/port" ] || fail "$* did not start: $(cat "$scratch/receiver.log")"
  # shellcheck disable=SC2034 # read by the scripts that source this file
  receiver_port=$(<"$scratch/port")
}

# install_or_report LOG ARCH PACKAGE: installs PACKAGE (a name, or the path
# of a .deb) of Debian architecture ARCH with apt-get, its output in LOG.
# When the mirror lacks a package it needs (a mirror may hold a part of the
# archive only), prints "PACKAGE: NOT INSTALLED" and what is lacking, and
# returns 1; any other failure fails. For a foreign ARCH, a mirror whose
# libc6:ARCH is another version than this root's libc6 lacks it too, as
# multiarch installs one version for every architecture (Debian 12's
# security archive no longer carries armel).
install_or_report() {
  local log=$1 arch=$2 package=$3 here there
  if apt_get install -y --download-only "$package" >"$log" 2>&1; then
    quietly "$log" apt_get install -y "$package" || fail "apt-get install $package"
    return 0
  fi
  if grep -q "^E: Failed to fetch" "$log"; then
    echo "$package: NOT INSTALLED: the mirror lacks a package it needs:"
    grep "^E: Failed to fetch" "$log"
    return 1
  fi
  here=$(dpkg-query -W -f='${Version}' libc6 2>/dev/null || true)
  there=$(apt-cache policy "libc6:$arch" | awk '$1 == "Candidate:" { print $2 }')
  if [ "$arch" != "$(dpkg --print-architecture)" ] && [ "$there" != "$here" ]; then
    echo "$package: NOT INSTALLED: the mirror lacks libc6:$arch $here (it has ${there:-none}), as this root's libc6 is"
    return 1
  fi
  cat "$log"
  fail "apt-get cannot install $package"
}

# Fails unless the 32-bit ARM tool TOOL is built for at most ARMv6, the
# ARM1176 of the Raspberry Pi 1, Zero and Zero W.
runs_on_armv6() {
  local arch
  arch=$(readelf -A "$1" | sed -n 's/^ *Tag_CPU_arch: //p')
  [[ $arch == v[456]* ]] || fail "$1 is built for ARM $arch, not at most ARMv6"
}

# board_checks NAME FILE...: each FILE passes board NAME's instruction-set
# check, if its row names one.
board_checks() {
  local check file
  check=$(board "$1" check)
  shift
  [ -n "$check" ] || return 0
  for file in "$@"; do "$check" "$file"; done
}
