#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Adds Debian packages to the project's signed apt repository, made anew or
# one already published (a copy of it), and writes its indexes with
# apt-ftparchive:
#   REPO/pool/main/t/tavrin/tavrin_VERSION_ARCH.deb   every package added so far
#   REPO/dists/stable/main/binary-ARCH/Packages{,.gz} for each Debian architecture of cmake/boards.txt
#   REPO/dists/stable/{Release,InRelease,Release.gpg}
#   REPO/tavrin-archive-keyring.pgp                   the key that signs it
#   REPO/tavrin.sources, REPO/tavrin.pref             the files users add (README.md)
# packaging/release.sh all runs it on its packages into dist/apt/.
#   packaging/apt-repo.sh REPO DEB...
# The signing key:
#   TAVRIN_APT_KEY       a key of the maintainer's GnuPG keyring (its
#                        fingerprint), used with gpg as GNUPGHOME says;
#   TAVRIN_APT_KEY_FILE  or a file holding the secret key (gpg --export-secret-keys);
#   neither              a throwaway key, made for this run and then lost,
#                        which the output names: for tests only.
# TAVRIN_APT_URL is the address tavrin.sources names (a placeholder by
# default). The indexes' times come from debian/changelog, so that the same
# packages give the same bytes; the signatures, made with the time of
# signing, differ from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 2 ] || { sed -n 's/^#   \(packaging.*\)/usage: \1/p' "$0" >&2; exit 2; }
repo=$1
shift
source tools/boards.sh
mapfile -t arches < <(board_debs)
url=${TAVRIN_APT_URL:-https://tavrin.example.org/apt}

gnupg=$(mktemp -d)
trap 'gpgconf --homedir "$gnupg" --kill all 2>/dev/null || true; rm -rf "$gnupg"' EXIT
gpg_for_key=(gpg --batch --quiet)
if [ -n "${TAVRIN_APT_KEY:-}" ]; then
  key=$TAVRIN_APT_KEY
  echo "apt-repo: signed with the key $key"
elif [ -n "${TAVRIN_APT_KEY_FILE:-}" ]; then
  gpg_for_key+=(--homedir "$gnupg")
  "${gpg_for_key[@]}" --import "$TAVRIN_APT_KEY_FILE"
  key=$("${gpg_for_key[@]}" --list-secret-keys --with-colons | awk -F: '$1 == "fpr" { print $10; exit }')
  echo "apt-repo: signed with the key $key of $TAVRIN_APT_KEY_FILE"
else
  gpg_for_key+=(--homedir "$gnupg")
  "${gpg_for_key[@]}" --passphrase '' --quick-gen-key 'tavrin throwaway test key <tavrin@example.org>' \
    ed25519 sign 1d
  key=$("${gpg_for_key[@]}" --list-secret-keys --with-colons | awk -F: '$1 == "fpr" { print $10; exit }')
  echo "apt-repo: signed with a THROWAWAY key made for this run ($key), good for tests only:" \
    "set TAVRIN_APT_KEY or TAVRIN_APT_KEY_FILE to sign with the maintainer's key"
fi

pool=pool/main/t/tavrin
mkdir -p "$repo/$pool"
for deb in "$@"; do
  [ "$(dpkg-deb -f "$deb" Package)" = tavrin ] || { echo "apt-repo: $deb is no tavrin package" >&2; exit 1; }
  if [ -e "$repo/$pool/${deb##*/}" ] && ! cmp -s "$deb" "$repo/$pool/${deb##*/}"; then
    # apt would refuse a package whose checksum changed under the same name.
    echo "apt-repo: $repo/$pool/${deb##*/} is already published with other bytes" >&2
    exit 1
  fi
  install -m 644 "$deb" "$repo/$pool/"
done

# The indexes, each arch's packages in a stable order, with fixed times.
date=$(date -u -R -d "@$(dpkg-parsechangelog -S Timestamp)")
dists=$repo/dists/stable
rm -rf "$dists"
for arch in "${arches[@]}"; do
  mkdir -p "$dists/main/binary-$arch"
  (cd "$repo" && LC_ALL=C apt-ftparchive --arch "$arch" packages "$pool") >"$dists/main/binary-$arch/Packages"
  gzip -9 -n -k "$dists/main/binary-$arch/Packages"
  touch -d "$date" "$dists/main/binary-$arch"/Packages*
done
LC_ALL=C apt-ftparchive \
  -o APT::FTPArchive::Release::Origin=tavrin \
  -o APT::FTPArchive::Release::Label=tavrin \
  -o APT::FTPArchive::Release::Suite=stable \
  -o APT::FTPArchive::Release::Codename=stable \
  -o "APT::FTPArchive::Release::Date=$date" \
  -o "APT::FTPArchive::Release::Architectures=${arches[*]}" \
  -o APT::FTPArchive::Release::Components=main \
  -o "APT::FTPArchive::Release::Description=tavrin, one AX.25 unproto frame through an AGWPE packet engine" \
  release "$dists" >"$repo/Release.new"
mv "$repo/Release.new" "$dists/Release"
"${gpg_for_key[@]}" --yes --local-user "$key" --digest-algo SHA512 --clearsign -o "$dists/InRelease" "$dists/Release"
"${gpg_for_key[@]}" --yes --local-user "$key" --digest-algo SHA512 --detach-sign -o "$dists/Release.gpg" "$dists/Release"

# What a user installs: the public key alone, and the sources and pin files
# README.md shows.
"${gpg_for_key[@]}" --export --export-options export-minimal "$key" >"$repo/tavrin-archive-keyring.pgp"
cat >"$repo/tavrin.sources" <<SOURCES
Types: deb
URIs: $url
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/tavrin-archive-keyring.pgp
SOURCES
cat >"$repo/tavrin.pref" <<'PREF'
Package: *
Pin: release o=tavrin
Pin-Priority: 1

Package: tavrin
Pin: release o=tavrin
Pin-Priority: 500
PREF
gpgv --keyring "$repo/tavrin-archive-keyring.pgp" "$dists/Release.gpg" "$dists/Release" 2>/dev/null
echo "apt-repo: $repo: $(find "$repo/$pool" -name '*.deb' | wc -l) packages, $(for arch in "${arches[@]}"; do
  printf '%s %s, ' "$arch" "$(grep -c '^Package:' "$dists/main/binary-$arch/Packages")"; done | sed 's/, $//')"
