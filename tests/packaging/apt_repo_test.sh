# SPDX-License-Identifier: MIT
# packaging/apt-repo.sh, in a copy of the source tree, on packages of its
# own making and keys made in a GnuPG home of this test's: README.md shows
# the project's key as packaging/signing-key names it, and the sources file
# as it is published; no repository without a key named, nor with a real
# key while packaging/signing-key names none, nor with an address that is
# not a plain https:// or file:// URL; the indexes apt is given (SHA256
# alone, by hash, dated when signed); and a copy of a published repository
# left exactly as it was by a key that is not the project's, by one it does
# not publish and by each key that cannot sign, but re-signed by its own
# key, or by another one once packaging/signing-key names it and a rotation
# is asked for. A throwaway key signs without packaging/signing-key.
#   apt_repo_test.sh APT_REPO
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source_dir=$(realpath "$(dirname "$1")/..")
tree=$scratch/tree
copy_source "$source_dir" "$tree"
apt_repo=$tree/packaging/apt-repo.sh
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all; rm -rf "${scratch:?}"' EXIT
keys=$scratch/keys
mkdir "$keys"
# The packages are of the board table's first architecture.
arch=$(board_debs | head -n 1)

# run_repo REPO DEB [VAR=VALUE...]: apt-repo.sh with only these key and
# address settings, its output in $scratch/out; its status printed.
run_repo() {
  local status=0
  env -u TAVRIN_APT_KEY -u TAVRIN_APT_KEY_FILE -u TAVRIN_APT_ROTATE -u TAVRIN_APT_URL "${@:3}" \
    bash "$apt_repo" "$1" "$2" >"$scratch/out" 2>&1 || status=$?
  echo "$status"
}
# state DIR: every file of DIR and the directory beside it, with its bytes.
state() {
  ls -A "$(dirname "$1")"
  (cd "$1" && find . -type f -exec sha256sum {} + | sort -k 2)
}
keyring_keys() {
  gpg --with-colons --show-keys "$1" | awk -F: '$1 == "fpr" && last == "pub" { print $10 } { last = $1 }'
}
# readme_block LINE: the README's first text block after the line LINE.
readme_block() {
  awk -v line="$1" '$0 == line { after = 1 } after && /^```/ { if (inside) exit; inside = 1; next } inside' \
    "$source_dir/README.md"
}

# What README.md shows of the project's key: packaging/signing-key's line,
# or, while it has none, the placeholder.
project=$(grep -v -e '^#' -e '^[[:space:]]*$' "$source_dir/packaging/signing-key" || true)
shown=$(readme_block 'on the page that announces the repository:')
if [ -n "$project" ]; then
  [ "$shown" = "$project" ] || fail "README.md shows the key $shown, packaging/signing-key names $project"
else
  [[ $shown == FINGERPRINT-NOT-YET-PUBLISHED* ]] ||
    fail "packaging/signing-key names no key, README.md shows $shown"
fi

one=$(tavrin_deb "$scratch" 1.0.0-1 "$arch")
two=$(tavrin_deb "$scratch" 1.0.1-1 "$arch")
declare -A fpr
for key in a b expired protected tavrin-throwaway; do
  case $key in
    expired) options=(--passphrase '' --faked-system-time '20200101T000000!') ;;
    protected) options=(--passphrase secret) ;;
    *) options=(--passphrase '') ;;
  esac
  fpr[$key]=$(new_key "$keys" "$key" "${options[@]}")
done
a=${fpr[a]} b=${fpr[b]}
cat "$keys/a.gpg" "$keys/b.gpg" >"$keys/two.gpg"

# No key named: nothing written, and the way to name one said.
status=$(run_repo "$scratch/none/repo" "$one")
[ "$status" = 1 ] || fail "with no key, status $status: $(cat "$scratch/out")"
[ ! -e "$scratch/none" ] || fail "with no key, it wrote $(find "$scratch/none")"
grep -q 'TAVRIN_APT_KEY' "$scratch/out" || fail "with no key, it said: $(cat "$scratch/out")"
status=$(run_repo "" "$one" TAVRIN_APT_KEY=throwaway)
[ "$status" = 2 ] || fail "an empty REPO gave status $status: $(cat "$scratch/out")"

# A real key while packaging/signing-key names none: nothing written.
signing_key "$tree"
for setting in "TAVRIN_APT_KEY_FILE=$keys/a.gpg" "TAVRIN_APT_KEY=$a"; do
  status=$(run_repo "$scratch/none/repo" "$one" "$setting")
  [ "$status" = 1 ] || fail "$setting with no project key: status $status: $(cat "$scratch/out")"
  [ ! -e "$scratch/none" ] || fail "$setting with no project key: it wrote $(find "$scratch/none")"
  grep -q "packaging/signing-key holds no fingerprint yet" "$scratch/out" ||
    fail "$setting with no project key, it said: $(cat "$scratch/out")"
done

# The published repository, signed by key a, the project's.
signing_key "$tree" "$a"
repo=$scratch/published/repo
before=$(date -u +%s)
status=$(run_repo "$repo" "$one" "TAVRIN_APT_KEY_FILE=$keys/a.gpg" TAVRIN_APT_URL=file:///srv/tavrin-apt)
[ "$status" = 0 ] || fail "key a: status $status: $(cat "$scratch/out")"
release=$repo/dists/stable/Release
[ "$(keyring_keys "$repo/tavrin-archive-keyring.pgp")" = "$a" ] || fail "the keyring holds $(keyring_keys "$repo/tavrin-archive-keyring.pgp")"
gpgv --keyring "$repo/tavrin-archive-keyring.pgp" "$repo/dists/stable/InRelease" ||
  fail "InRelease does not verify with the keyring published"
head -n 1 "$repo/dists/stable/Release.gpg" | grep -qx -- '-----BEGIN PGP SIGNATURE-----' ||
  fail "Release.gpg is not armoured"
grep -qx 'Acquire-By-Hash: yes' "$release" || fail "Release: $(cat "$release")"
[ "$(grep -E '^[A-Za-z0-9]+:$' "$release")" = SHA256: ] || fail "Release's checksums: $(grep -E '^[A-Za-z0-9]+:$' "$release")"
date=$(date -u -d "$(sed -n 's/^Date: //p' "$release")" +%s)
{ [ "$date" -ge "$before" ] && [ "$date" -le "$(date -u +%s)" ]; } || fail "Release's Date is not the signing time: $(grep ^Date: "$release")"
while read -r sum _ file; do
  cmp -s "$repo/dists/stable/$file" "$repo/dists/stable/$(dirname "$file")/by-hash/SHA256/$sum" ||
    fail "no by-hash copy of $file"
done < <(sed -n 's/^ \([0-9a-f]\{64\}\) /\1 /p' "$release")
old_index=$(sha256sum "$repo/dists/stable/main/binary-$arch/Packages" | cut -d' ' -f1)
# The sources file: the README's fields, with this address.
# shellcheck disable=SC2016 # the README's backquotes
readme_block '`tavrin.sources` is a deb822 sources file:' |
  sed 's|^URIs: https://tavrin.example.org/apt$|URIs: file:///srv/tavrin-apt|' >"$scratch/sources.expected"
cmp -s "$scratch/sources.expected" "$repo/tavrin.sources" ||
  fail "tavrin.sources is not the README's: $(diff "$scratch/sources.expected" "$repo/tavrin.sources")"

# An address that is not a plain URL: nothing written, whatever it would
# have added to the sources file.
while IFS='|' read -r case address; do
  case=${case%% *}
  printf -v address '%b' "$address"
  status=$(run_repo "$scratch/none/repo" "$one" "TAVRIN_APT_KEY_FILE=$keys/a.gpg" "TAVRIN_APT_URL=$address")
  [ "$status" = 1 ] || fail "$case: status $status: $(cat "$scratch/out")"
  [ ! -e "$scratch/none" ] || fail "$case: it wrote $(find "$scratch/none")"
  grep -q '^apt-repo: TAVRIN_APT_URL=.* is not an https:// or file:// URL' "$scratch/out" ||
    fail "$case: it said: $(cat "$scratch/out")"
done <<'ADDRESSES'
a-newline-then-a-field      |https://tavrin.example.org/apt\nTrusted: yes
a-carriage-return           |https://tavrin.example.org/apt\rTrusted: yes
a-space-then-a-field        |https://tavrin.example.org/apt Trusted: yes
a-tab                       |https://tavrin.example.org/apt\tx
a-field-alone               |Trusted: yes
plain-http                  |http://tavrin.example.org/apt
a-scheme-alone              |https://
a-byte-beyond-ascii         |https://tavrin.example.org/\xc2\x85apt
ADDRESSES

# A copy of it, left exactly as it was by a key that is not the project's,
# by a key it does not publish, and by each key that cannot sign, even with
# a rotation asked for; FACT, the key packaging/signing-key names for the
# case (- for a), so that the key that cannot sign is the project's.
copy=$scratch/copy/repo
mkdir "$scratch/copy"
cp -a "$repo" "$copy"
published=$(state "$copy")
while read -r case fact settings; do
  signing_key "$tree" "${fpr[${fact/-/a}]:-$fact}"
  # shellcheck disable=SC2086 # the settings' words
  status=$(run_repo "$copy" "$two" ${settings//@/$scratch})
  [ "$status" != 0 ] || fail "$case: status 0: $(cat "$scratch/out")"
  [ "$(state "$copy")" = "$published" ] || fail "$case: the repository changed: $(cat "$scratch/out")"
done <<CASES
a-second-key              -          TAVRIN_APT_KEY_FILE=@/keys/b.gpg
a-second-key-rotated-to   -          TAVRIN_APT_KEY_FILE=@/keys/b.gpg TAVRIN_APT_ROTATE=1
the-projects-next-key     b          TAVRIN_APT_KEY_FILE=@/keys/b.gpg
a-throwaway-key           -          TAVRIN_APT_KEY=throwaway TAVRIN_APT_ROTATE=1
a-throwaway-key-file      -          TAVRIN_APT_KEY=throwaway TAVRIN_APT_KEY_FILE=@/keys/tavrin-throwaway.gpg TAVRIN_APT_ROTATE=1
a-real-key-as-throwaway   -          TAVRIN_APT_KEY=throwaway TAVRIN_APT_KEY_FILE=@/keys/a.gpg
an-expired-key            expired    TAVRIN_APT_KEY_FILE=@/keys/expired.gpg TAVRIN_APT_ROTATE=1
a-passphrase              protected  TAVRIN_APT_KEY_FILE=@/keys/protected.gpg TAVRIN_APT_ROTATE=1
a-public-key-alone        -          TAVRIN_APT_KEY_FILE=@/keys/a.pub TAVRIN_APT_ROTATE=1
a-missing-key-file        -          TAVRIN_APT_KEY_FILE=@/keys/none.gpg TAVRIN_APT_ROTATE=1
a-file-of-two-keys        -          TAVRIN_APT_KEY_FILE=@/keys/two.gpg TAVRIN_APT_ROTATE=1
a-key-not-in-the-keyring  0123456789ABCDEF0123456789ABCDEF01234567 TAVRIN_APT_KEY=0123456789ABCDEF0123456789ABCDEF01234567 TAVRIN_APT_ROTATE=1
a-name-not-a-fingerprint  -          TAVRIN_APT_KEY=example.org TAVRIN_APT_ROTATE=1
CASES
signing_key "$tree" "$a"
run_repo "$copy" "$two" "TAVRIN_APT_KEY_FILE=$keys/b.gpg" >/dev/null
grep -q "$b is not the project's signing key, $a (packaging/signing-key)" "$scratch/out" || fail "a second key: $(cat "$scratch/out")"
signing_key "$tree" "$b"
run_repo "$copy" "$two" "TAVRIN_APT_KEY_FILE=$keys/b.gpg" >/dev/null
grep -q "publishes the key $a, not $b" "$scratch/out" || fail "the project's next key: $(cat "$scratch/out")"

# Its own key, from the maintainer's keyring: the next release added, the
# previous index still there by its checksum.
signing_key "$tree" "$a"
status=$(run_repo "$copy" "$two" "TAVRIN_APT_KEY=$a")
[ "$status" = 0 ] || fail "key a from the keyring: status $status: $(cat "$scratch/out")"
[ "$(grep -c '^Package:' "$copy/dists/stable/main/binary-$arch/Packages")" = 2 ] || fail "the next release is not indexed"
[ -f "$copy/dists/stable/main/binary-$arch/by-hash/SHA256/$old_index" ] || fail "the previous index is gone from by-hash"
[ "$(ls -A "$scratch/copy")" = repo ] || fail "left beside the repository: $(ls -A "$scratch/copy")"

# The project's key rotated to b, and the rotation asked for: the keyring
# is replaced, and what every station must do is said.
signing_key "$tree" "$b"
status=$(run_repo "$copy" "$two" "TAVRIN_APT_KEY_FILE=$keys/b.gpg" TAVRIN_APT_ROTATE=1)
[ "$status" = 0 ] || fail "rotation to key b: status $status: $(cat "$scratch/out")"
[ "$(keyring_keys "$copy/tavrin-archive-keyring.pgp")" = "$b" ] || fail "after the rotation, the keyring holds $(keyring_keys "$copy/tavrin-archive-keyring.pgp")"
gpgv --keyring "$copy/tavrin-archive-keyring.pgp" "$copy/dists/stable/InRelease" ||
  fail "after the rotation, InRelease does not verify"
grep -q "Every station must download the new tavrin-archive-keyring.pgp, check that gpg --show-keys shows $b" \
  "$scratch/out" || fail "the rotation did not say what stations must do: $(cat "$scratch/out")"

# A throwaway key of a file, whatever packaging/signing-key names, and again
# for a second release: the repository signed by it both times.
signing_key "$tree"
fact=$(sha256sum "$tree/packaging/signing-key")
throwaway=$scratch/throwaway/repo
for deb in "$one" "$two"; do
  status=$(run_repo "$throwaway" "$deb" TAVRIN_APT_KEY=throwaway "TAVRIN_APT_KEY_FILE=$keys/tavrin-throwaway.gpg")
  [ "$status" = 0 ] || fail "the throwaway key file, ${deb##*/}: status $status: $(cat "$scratch/out")"
  [ "$(keyring_keys "$throwaway/tavrin-archive-keyring.pgp")" = "${fpr[tavrin-throwaway]}" ] ||
    fail "the throwaway key file, ${deb##*/}: the keyring holds $(keyring_keys "$throwaway/tavrin-archive-keyring.pgp")"
  grep -q 'signing with the THROWAWAY key' "$scratch/out" || fail "the throwaway key file: $(cat "$scratch/out")"
done
[ "$(sha256sum "$tree/packaging/signing-key")" = "$fact" ] || fail "a throwaway key changed packaging/signing-key"
