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

# The release scripts' tests, on copies of the source tree.
# copy_source SOURCE DIR: the source tree SOURCE, less its builds, copied
# into DIR.
copy_source() {
  mkdir -p "$2"
  tar -c -C "$1" --exclude='./build*' --exclude=./dist --exclude=./.git --exclude=node_modules . |
    tar -x -C "$2"
}
# signing_key TREE [FINGERPRINT]: TREE/packaging/signing-key naming the
# project's key FINGERPRINT, or none.
signing_key() {
  local file=$1/packaging/signing-key
  sed -i '/^[^#]/d' "$file"
  [ -z "${2:-}" ] || echo "$2" >>"$file"
}
# tavrin_deb DIR VERSION ARCH: a tavrin package of a control file alone,
# made in DIR; its path printed.
tavrin_deb() {
  local root=$1/root-$2-$3
  mkdir -p "$root/DEBIAN"
  printf 'Package: tavrin\nVersion: %s\nArchitecture: %s\nMaintainer: T <t@example.org>\nDescription: t\n' \
    "$2" "$3" >"$root/DEBIAN/control"
  dpkg-deb --build "$root" "$1/tavrin_$2_$3.deb" >/dev/null
  rm -rf "${root:?}"
  echo "$1/tavrin_$2_$3.deb"
}
# new_key KEYS NAME [GPG OPTION...]: a signing key made in GNUPGHOME with
# these options, its secret key in KEYS/NAME.gpg, its public key alone in
# KEYS/NAME.pub; the fingerprint printed.
new_key() {
  local keys=$1 name=$2 fpr
  shift 2
  gpg --batch --quiet --pinentry-mode loopback "$@" --quick-gen-key "$name <$name@example.org>" ed25519 sign 1d
  fpr=$(gpg --with-colons --list-secret-keys "$name@example.org" | awk -F: '$1 == "fpr" { print $10; exit }')
  gpg --batch --pinentry-mode loopback "$@" --export-secret-keys "$fpr" >"$keys/$name.gpg"
  gpg --batch --export "$fpr" >"$keys/$name.pub"
  echo "$fpr"
}
