# SPDX-License-Identifier: MIT
# packaging/release.sh and the project's key, in a copy of the source tree
# SOURCE whose packaging/signing-key names key a, with a package of a
# control file alone in dist/: a release signed by a makes dist/apt; one
# signed by key b, or by a throwaway key, exits 1, leaves dist/ as it was
# and says why, before it builds anything; a signed again passes. While
# packaging/signing-key names no key, a release with a real key writes no
# repository and says so.
#   release_key_test.sh SOURCE
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
tree=$scratch/tree
copy_source "$1" "$tree"
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME" "$scratch/keys"
trap 'gpgconf --kill all; rm -rf "${scratch:?}"' EXIT
arch=$(dpkg --print-architecture)
version=$(bash -c 'cd "$1" && source tools/build-lib.sh && project_deb_version' - "$tree")
mkdir "$tree/dist"
tavrin_deb "$tree/dist" "$version" "$arch" >/dev/null
a=$(new_key "$scratch/keys" a --passphrase '')
new_key "$scratch/keys" b --passphrase '' >/dev/null
signing_key "$tree" "$a"

# release SETTING WORD...: packaging/release.sh WORD... with the one key
# setting SETTING (VAR=VALUE), its output in $scratch/out; its status
# printed.
release() {
  local status=0
  env -u TAVRIN_APT_KEY -u TAVRIN_APT_KEY_FILE -u TAVRIN_APT_ROTATE -u TAVRIN_APT_URL "$1" \
    "$tree/packaging/release.sh" "${@:2}" >"$scratch/out" 2>&1 || status=$?
  echo "$status"
}
# state: every file of dist/, with its bytes.
state() { (cd "$tree/dist" && find . -type f -exec sha256sum {} + | sort -k 2); }
keyring_keys() {
  gpg --with-colons --show-keys "$tree/dist/apt/tavrin-archive-keyring.pgp" |
    awk -F: '$1 == "fpr" && last == "pub" { print $10 } { last = $1 }'
}

status=$(release "TAVRIN_APT_KEY_FILE=$scratch/keys/a.gpg" apt)
[ "$status" = 0 ] || fail "release signed by a: status $status: $(cat "$scratch/out")"
[ "$(keyring_keys)" = "$a" ] || fail "release signed by a: the keyring holds $(keyring_keys)"
grep -qx "release: dist/apt is signed by the project's key, $a (packaging/signing-key, README.md)" "$scratch/out" ||
  fail "release signed by a: $(cat "$scratch/out")"
made=$(state)

# Each refused before anything is built: the whole release, and the
# repository alone.
while read -r case setting why; do
  for what in "all $arch" apt; do
    # shellcheck disable=SC2086 # the subcommand and its architecture
    status=$(release "${setting//@/$scratch}" $what)
    [ "$status" = 1 ] || fail "$case, release.sh $what: status $status: $(cat "$scratch/out")"
    [ "$(state)" = "$made" ] || fail "$case, release.sh $what: dist/ changed: $(cat "$scratch/out")"
    grep -q "$why" "$scratch/out" || fail "$case, release.sh $what: it said: $(cat "$scratch/out")"
    [ ! -e "$tree/build" ] || fail "$case, release.sh $what: it began to build: $(ls "$tree/build")"
  done
done <<CASES
key-b             TAVRIN_APT_KEY_FILE=@/keys/b.gpg  is not the project's signing key, $a
a-throwaway-key   TAVRIN_APT_KEY=throwaway          a throwaway key never replaces it
CASES

status=$(release "TAVRIN_APT_KEY_FILE=$scratch/keys/a.gpg" apt)
[ "$status" = 0 ] || fail "release signed by a again: status $status: $(cat "$scratch/out")"
[ "$(keyring_keys)" = "$a" ] || fail "release signed by a again: the keyring holds $(keyring_keys)"

# No project key yet: a real key makes no repository.
signing_key "$tree"
rm -rf "${tree:?}/dist/apt"
made=$(state)
status=$(release "TAVRIN_APT_KEY_FILE=$scratch/keys/a.gpg" all "$arch")
[ "$status" = 1 ] || fail "with no project key, status $status: $(cat "$scratch/out")"
{ [ "$(state)" = "$made" ] && [ ! -e "$tree/dist/apt" ]; } || fail "with no project key, dist/ changed: $(ls "$tree/dist")"
grep -q 'packaging/signing-key holds no fingerprint yet' "$scratch/out" ||
  fail "with no project key, it said: $(cat "$scratch/out")"
