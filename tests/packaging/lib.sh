# SPDX-License-Identifier: MIT
# Shared by the packaging tests: failure reports, a scratch directory that
# goes away, the option list as the built tool's help screen gives it, the
# board table and the facts of a configured build (tools/build-lib.sh:
# board, board_of, run_on_board, build_facts) and the instruction-set checks
# the board table names.

set -euo pipefail
# shellcheck source=../../tools/build-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/build-lib.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "${scratch:?}"' EXIT

# Prints one line per option of the help screen of program $1, its short
# name if any, long name and the value of its display form: "-i --ip <IP>",
# "-d --digis <DIGIS>...", "-h --help", "--port <PORT>". In a cross build,
# TAVRIN_EMULATOR_LINE is the emulator command line to run it under.
help_options() {
  local help
  # shellcheck disable=SC2086 # the emulator's words
  help=$(${TAVRIN_EMULATOR_LINE:-} "$1" --help) || fail "$1 --help exited with status $?"
  sed -nE 's/^  (-[[:alpha:]], |    )(--[a-z0-9-]+)( <[A-Z_]+>(\.\.\.)?)?( .*)?$/\1\2\3/p' <<<"$help" |
    sed 's/^\(-.\), /\1 /; s/^ *//'
}

# start_receiver RECEIVER [ARGS...]: starts the loopback receiver (a command
# line that ends with its options) in the background with its frames in
# $scratch/got, and returns once it listens: its process in $receiver_pid,
# its port in $receiver_port.
start_receiver() {
  rm -f "$scratch/port"
  "$@" --port-file "$scratch/port" >"$scratch/got" 2>"$scratch/receiver.log" &
  # shellcheck disable=SC2034 # both are read by the scripts that source this file
  receiver_pid=$!
  for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.05; done
  [ -s "$scratch/port" ] || fail "$* did not start: $(cat "$scratch/receiver.log")"
  # shellcheck disable=SC2034 # read by the scripts that source this file
  receiver_port=$(<"$scratch/port")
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
