# SPDX-License-Identifier: MIT
# packaging/apt-repo.sh, on a package of its own making and keys made in a
# GnuPG home of this test's: no repository without a key named; the
# indexes apt is given (SHA256 alone, by hash, dated when signed); and a
# copy of a published repository left exactly as it was by a key it does
# not publish and by each key that cannot sign, but re-signed by its own
# key, or by another one when asked to rotate.
#   apt_repo_test.sh APT_REPO
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
apt_repo=$1
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all; rm -rf "${scratch:?}"' EXIT
keys=$scratch/keys
mkdir "$keys"
# The packages are of the board table's first architecture.
arch=$(board_debs | head -n 1)

# deb VERSION: a tavrin package for $arch, its path.
deb() {
  local dir=$scratch/deb-$1
  mkdir -p "$dir/DEBIAN"
  printf 'Package: tavrin\nVersion: %s\nArchitecture: %s\nMaintainer: T <t@example.org>\nDescription: t\n' \
    "$1" "$arch" >"$dir/DEBIAN/control"
  dpkg-deb --build "$dir" "$scratch/tavrin_$1_$arch.deb" >/dev/null
  echo "$scratch/tavrin_$1_$arch.deb"
}
# new_key NAME [GPG OPTION...]: a signing key made with these options, its
# secret key in $keys/NAME.gpg, its public key alone in $keys/NAME.pub; the
# fingerprint printed.
new_key() {
  local name=$1 fpr
  shift
  gpg --batch --quiet --pinentry-mode loopback "$@" --quick-gen-key "$name <$name@example.org>" ed25519 sign 1d
  fpr=$(gpg --with-colons --list-secret-keys "$name@example.org" | awk -F: '$1 == "fpr" { print $10; exit }')
  gpg --batch --pinentry-mode loopback "$@" --export-secret-keys "$fpr" >"$keys/$name.gpg"
  gpg --batch --export "$fpr" >"$keys/$name.pub"
  echo "$fpr"
}
# run_repo REPO DEB [VAR=VALUE...]: apt-repo.sh with only these key settings,
# its output in $scratch/out; its status printed.
run_repo() {
  local status=0
  env -u TAVRIN_APT_KEY -u TAVRIN_APT_KEY_FILE -u TAVRIN_APT_ROTATE "${@:3}" \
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

one=$(deb 1.0.0-1)
two=$(deb 1.0.1-1)
a=$(new_key a --passphrase '')
b=$(new_key b --passphrase '')
new_key expired --passphrase '' --faked-system-time '20200101T000000!' >/dev/null
new_key protected --passphrase secret >/dev/null
cat "$keys/a.gpg" "$keys/b.gpg" >"$keys/two.gpg"

# No key named: nothing written, and the way to name one said.
status=$(run_repo "$scratch/none/repo" "$one")
[ "$status" = 1 ] || fail "with no key, status $status: $(cat "$scratch/out")"
[ ! -e "$scratch/none" ] || fail "with no key, it wrote $(find "$scratch/none")"
grep -q 'TAVRIN_APT_KEY' "$scratch/out" || fail "with no key, it said: $(cat "$scratch/out")"
status=$(run_repo "" "$one" TAVRIN_APT_KEY=throwaway)
[ "$status" = 2 ] || fail "an empty REPO gave status $status: $(cat "$scratch/out")"

# The published repository, signed by key a.
repo=$scratch/published/repo
before=$(date -u +%s)
status=$(run_repo "$repo" "$one" "TAVRIN_APT_KEY_FILE=$keys/a.gpg")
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

# A copy of it, left exactly as it was by a key it does not publish, and by
# each key that cannot sign, even with a rotation asked for.
copy=$scratch/copy/repo
mkdir "$scratch/copy"
cp -a "$repo" "$copy"
published=$(state "$copy")
while read -r case settings; do
  # shellcheck disable=SC2086 # the settings' words
  status=$(run_repo "$copy" "$two" ${settings//@/$scratch})
  [ "$status" != 0 ] || fail "$case: status 0: $(cat "$scratch/out")"
  [ "$(state "$copy")" = "$published" ] || fail "$case: the repository changed: $(cat "$scratch/out")"
done <<CASES
a-second-key              TAVRIN_APT_KEY_FILE=@/keys/b.gpg
a-throwaway-key           TAVRIN_APT_KEY=throwaway
an-expired-key            TAVRIN_APT_KEY_FILE=@/keys/expired.gpg TAVRIN_APT_ROTATE=1
a-passphrase              TAVRIN_APT_KEY_FILE=@/keys/protected.gpg TAVRIN_APT_ROTATE=1
a-public-key-alone        TAVRIN_APT_KEY_FILE=@/keys/a.pub TAVRIN_APT_ROTATE=1
a-missing-key-file        TAVRIN_APT_KEY_FILE=@/keys/none.gpg TAVRIN_APT_ROTATE=1
a-file-of-two-keys        TAVRIN_APT_KEY_FILE=@/keys/two.gpg TAVRIN_APT_ROTATE=1
a-key-not-in-the-keyring  TAVRIN_APT_KEY=0123456789ABCDEF0123456789ABCDEF01234567 TAVRIN_APT_ROTATE=1
a-name-not-a-fingerprint  TAVRIN_APT_KEY=example.org TAVRIN_APT_ROTATE=1
CASES
run_repo "$copy" "$two" "TAVRIN_APT_KEY_FILE=$keys/b.gpg" >/dev/null
grep -q "publishes the key $a, not $b" "$scratch/out" || fail "a second key: $(cat "$scratch/out")"

# Its own key, from the maintainer's keyring: the next release added, the
# previous index still there by its checksum.
status=$(run_repo "$copy" "$two" "TAVRIN_APT_KEY=$a")
[ "$status" = 0 ] || fail "key a from the keyring: status $status: $(cat "$scratch/out")"
[ "$(grep -c '^Package:' "$copy/dists/stable/main/binary-$arch/Packages")" = 2 ] || fail "the next release is not indexed"
[ -f "$copy/dists/stable/main/binary-$arch/by-hash/SHA256/$old_index" ] || fail "the previous index is gone from by-hash"
[ "$(ls -A "$scratch/copy")" = repo ] || fail "left beside the repository: $(ls -A "$scratch/copy")"

# Another key, asked for: the keyring is replaced.
status=$(run_repo "$copy" "$two" "TAVRIN_APT_KEY_FILE=$keys/b.gpg" TAVRIN_APT_ROTATE=1)
[ "$status" = 0 ] || fail "rotation to key b: status $status: $(cat "$scratch/out")"
[ "$(keyring_keys "$copy/tavrin-archive-keyring.pgp")" = "$b" ] || fail "after the rotation, the keyring holds $(keyring_keys "$copy/tavrin-archive-keyring.pgp")"
gpgv --keyring "$copy/tavrin-archive-keyring.pgp" "$copy/dists/stable/InRelease" ||
  fail "after the rotation, InRelease does not verify"
