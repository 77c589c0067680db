# SPDX-License-Identifier: MIT
# The Debian package's autopkgtest (debian/tests/texts) compares each
# installed program's help screen with its copy in debian/tests/: the copy
# must be the built program's, or the package's test fails in Debian alone.
# In a cross build, TAVRIN_EMULATOR_LINE is the emulator command line.
#   debian_help_test.sh PROGRAM COPY
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck disable=SC2086 # the emulator's words
${TAVRIN_EMULATOR_LINE:-} "$1" --help >"$scratch/help" || fail "$1 --help exited with status $?"
cmp -s "$scratch/help" "$2" ||
  fail "$2 is not $(basename "$1") --help; write it anew: $(basename "$1") --help >$2"$'\n'"$(diff "$2" "$scratch/help")"
echo "ok: $2 is $(basename "$1") --help"
