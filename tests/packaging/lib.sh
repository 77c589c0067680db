# SPDX-License-Identifier: MIT
# Shared by the packaging tests: a scratch directory that goes away and the
# option list as the built tool's help screen gives it, with what the checks
# of tools/check-lib.sh give (fail, start_receiver, board_checks, and
# tools/build-lib.sh's board table and build_facts).

set -euo pipefail
# shellcheck source=../../tools/check-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/check-lib.sh"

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
