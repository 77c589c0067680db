#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Adds Debian packages to the project's signed apt repository, made anew or
# one already published (a copy of it), and writes its indexes with
# apt-ftparchive:
#   REPO/pool/main/t/tavrin/tavrin_VERSION_ARCH.deb   every package added so far
#   REPO/dists/stable/main/binary-ARCH/Packages{,.gz} for each Debian architecture of cmake/boards.txt,
#     and by-hash/SHA256/ beside them, these and the indexes they replace
#   REPO/dists/stable/{Release,InRelease,Release.gpg}
#   REPO/tavrin-archive-keyring.pgp                   the key that signs it
#   REPO/tavrin.sources, REPO/tavrin.pref             the files users add (README.md)
# packaging/release.sh all runs it on its packages into dist/apt/.
#   packaging/apt-repo.sh REPO DEB...
#   packaging/apt-repo.sh --check-key REPO
# The second form writes nothing: it checks the key and the address as the
# first would, for a release to stop before it builds.
# The signing key, which must be named, and be the project's, whose
# fingerprint packaging/signing-key holds:
#   TAVRIN_APT_KEY       the fingerprint (40 hex digits) of a secret key of
#                        the maintainer's GnuPG keyring, used with gpg as
#                        GNUPGHOME says;
#   TAVRIN_APT_KEY_FILE  or a file holding one secret key without a passphrase
#                        (gpg --export-secret-keys), for signing unattended;
#   TAVRIN_APT_KEY=throwaway  a key made for this run and then lost, or with
#                        TAVRIN_APT_KEY_FILE the key of that file, whose user
#                        IDs must all say "throwaway", for a check that signs
#                        more than one run with one key: for the project's
#                        own checks only, never the project's key.
# Another key is refused, as is a real key while packaging/signing-key holds
# none. Where REPO publishes a keyring already, a key it does not hold is
# refused, as the stations that hold that keyring would refuse the
# repository; when the project's key has been rotated in
# packaging/signing-key, TAVRIN_APT_ROTATE=1 replaces the keyring with the
# new key's, which each station must then install anew. A throwaway key
# never replaces a keyring.
# The repository is made in a directory beside REPO and renamed into place
# once InRelease verifies with the keyring it publishes: any failure leaves
# REPO as it was. TAVRIN_APT_URL is the address tavrin.sources names (a
# placeholder by default): an https:// or file:// URL of printable ASCII
# characters alone, no space or control character. The Packages indexes
# depend on the packages alone; Release's Date is the time of signing, so
# that apt sees each signing as newer than the last.
set -euo pipefail

check_only=''
if [ "${1:-}" = --check-key ]; then
  check_only=1
  shift
  [ $# -eq 1 ] || set -- ''
else
  [ $# -ge 2 ] || set -- ''
fi
[ -n "$1" ] || { sed -n 's/^#   \(packaging.*\)/usage: \1/p' "$0" >&2; exit 2; }
# The paths as the caller meant them, before the cd.
repo=$(realpath -m -- "$1")
shift
debs=()
for deb in "$@"; do debs+=("$(realpath -- "$deb")"); done
cd "$(dirname "$0")/.."
[ "$repo" != / ] || { echo "apt-repo: the repository cannot be /" >&2; exit 2; }
if [ -e "$repo" ]; then
  [ -d "$repo" ] || { echo "apt-repo: $repo is not a directory" >&2; exit 1; }
  # It is replaced whole, so it must be a repository of this script's making.
  [ -z "$(ls -A "$repo")" ] || [ -f "$repo/tavrin-archive-keyring.pgp" ] ||
    { echo "apt-repo: $repo is neither empty nor an apt repository of tavrin's (no tavrin-archive-keyring.pgp)" >&2; exit 1; }
fi
source tools/boards.sh
mapfile -t arches < <(board_debs)
url=${TAVRIN_APT_URL:-https://tavrin.example.org/apt}
# A byte-wise match: printable ASCII, 0x21 to 0x7E.
url_ok() {
  local LC_ALL=C
  [[ $url =~ ^(https|file)://[!-~]+$ ]]
}
url_ok || {
  echo "apt-repo: TAVRIN_APT_URL=$(printf %q "$url") is not an https:// or file:// URL of printable characters" \
    "alone (no space, no control character), nothing written" >&2
  exit 1
}
pool=pool/main/t/tavrin
for deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$deb" Package)" = tavrin ] || { echo "apt-repo: $deb is no tavrin package" >&2; exit 1; }
  if [ -e "$repo/$pool/${deb##*/}" ] && ! cmp -s "$deb" "$repo/$pool/${deb##*/}"; then
    # apt would refuse a package whose checksum changed under the same name.
    echo "apt-repo: $repo/$pool/${deb##*/} is already published with other bytes" >&2
    exit 1
  fi
done

# On any exit: the scratch GnuPG home and the new repository gone, and the
# old one back in place if it was moved aside for the new one.
gnupg=$(mktemp -d) new='' aside=''
cleanup() {
  # No agent running is no failure.
  gpgconf --homedir "$gnupg" --kill all 2>/dev/null || true
  rm -rf "${gnupg:?}"
  [ -z "$aside" ] || [ -e "$repo" ] || mv -T "$aside" "$repo"
  [ -z "$new" ] || rm -rf "${new:?}"
}
trap cleanup EXIT
# gpg on the scratch home: the keys made or imported here, and the keyrings read.
scratch_gpg=(gpg --batch --quiet --homedir "$gnupg" --pinentry-mode error)
# fingerprints KIND: the fingerprints of the primary keys (KIND sec, secret,
# or pub, public) that gpg --with-colons lists.
fingerprints() {
  awk -F: -v kind="$1" '$1 == kind { want = 1 } $1 == "fpr" && want { print $10; want = 0 }'
}
# import_key_file: the one secret key of TAVRIN_APT_KEY_FILE into the
# scratch home, its fingerprint in key.
import_key_file() {
  gpg_for_key=("${scratch_gpg[@]}")
  "${gpg_for_key[@]}" --import "$TAVRIN_APT_KEY_FILE"
  mapfile -t keys < <("${gpg_for_key[@]}" --list-secret-keys --with-colons | fingerprints sec)
  [ ${#keys[@]} -eq 1 ] ||
    { echo "apt-repo: $TAVRIN_APT_KEY_FILE holds ${#keys[@]} secret keys, not one, nothing written" >&2; exit 1; }
  key=${keys[0]}
}
throwaway=''
if [ "${TAVRIN_APT_KEY:-}" = throwaway ] && [ -n "${TAVRIN_APT_KEY_FILE:-}" ]; then
  import_key_file
  # Each user ID (field 10 of the uid lines) says so.
  ! "${gpg_for_key[@]}" --list-secret-keys --with-colons "$key" | awk -F: '$1 == "uid"' | grep -qv '^\([^:]*:\)\{9\}[^:]*throwaway' ||
    { echo "apt-repo: TAVRIN_APT_KEY=throwaway: the key $key of $TAVRIN_APT_KEY_FILE has a user ID that does not say throwaway, nothing written" >&2; exit 1; }
  throwaway=1
  signer="the THROWAWAY key $key of $TAVRIN_APT_KEY_FILE, good for tests only"
elif [ -n "${TAVRIN_APT_KEY:-}" ] && [ -n "${TAVRIN_APT_KEY_FILE:-}" ]; then
  echo "apt-repo: both TAVRIN_APT_KEY and TAVRIN_APT_KEY_FILE are set: name one key, nothing written" >&2
  exit 1
elif [ "${TAVRIN_APT_KEY:-}" = throwaway ]; then
  gpg_for_key=("${scratch_gpg[@]}")
  "${gpg_for_key[@]}" --passphrase '' --quick-gen-key 'tavrin throwaway test key <tavrin@example.org>' \
    ed25519 sign 1d
  key=$("${gpg_for_key[@]}" --list-secret-keys --with-colons | fingerprints sec)
  throwaway=1
  signer="a THROWAWAY key made for this run, $key, good for tests only"
elif [ -n "${TAVRIN_APT_KEY:-}" ]; then
  [[ $TAVRIN_APT_KEY =~ ^[0-9A-Fa-f]{40}$ ]] ||
    { echo "apt-repo: TAVRIN_APT_KEY=$TAVRIN_APT_KEY is not a key's full fingerprint (40 hex digits), nothing written" >&2; exit 1; }
  key=${TAVRIN_APT_KEY^^}
  gpg_for_key=(gpg --batch --quiet)
  [ "$("${gpg_for_key[@]}" --list-secret-keys --with-colons "$key" | fingerprints sec)" = "$key" ] ||
    { echo "apt-repo: no secret key $key in the GnuPG keyring, nothing written" >&2; exit 1; }
  signer="the key $key"
elif [ -n "${TAVRIN_APT_KEY_FILE:-}" ]; then
  import_key_file
  signer="the key $key of $TAVRIN_APT_KEY_FILE"
else
  echo "apt-repo: no signing key named, nothing written: set TAVRIN_APT_KEY to the fingerprint of a" \
    "secret key in your GnuPG keyring, or TAVRIN_APT_KEY_FILE to a secret key file" \
    "(TAVRIN_APT_KEY=throwaway for the project's checks)" >&2
  exit 1
fi

# The project's key, packaging/signing-key's one line that is neither a
# comment nor blank; none yet, or the fingerprint.
project_key() {
  local lines
  lines=$(grep -v -e '^#' -e '^[[:space:]]*$' packaging/signing-key) || [ $? -eq 1 ] || return 1
  [ -z "$lines" ] || [[ $lines =~ ^[0-9A-F]{40}$ ]] || {
    echo "apt-repo: packaging/signing-key holds $(printf %q "$lines"), not one fingerprint of 40 hex digits in capitals" >&2
    return 1
  }
  echo "$lines"
}
if [ -z "$throwaway" ]; then
  project=$(project_key) || exit 1
  if [ -z "$project" ]; then
    echo "apt-repo: packaging/signing-key holds no fingerprint yet, so no repository is signed with a real key:" \
      "if $key is to sign every release from now on, put it there and in README.md (From the apt repository)," \
      "as packaging/signing-key says; nothing written" >&2
    exit 1
  elif [ "$key" != "$project" ]; then
    echo "apt-repo: $key is not the project's signing key, $project (packaging/signing-key): the stations that" \
      "hold that key would refuse the repository; sign with it, or rotate the key on purpose as" \
      "packaging/signing-key says; nothing written" >&2
    exit 1
  fi
fi

# published_keys KEYRING: the fingerprints of the keys of KEYRING.
published_keys() {
  "${scratch_gpg[@]}" --with-colons --show-keys "$1" | fingerprints pub
}
if [ -f "$repo/tavrin-archive-keyring.pgp" ]; then
  published=$(published_keys "$repo/tavrin-archive-keyring.pgp" | paste -sd ' ')
  if ! grep -qw "$key" <<<"$published"; then
    if [ -n "$throwaway" ]; then
      echo "apt-repo: $repo publishes the key $published, not $key: a throwaway key never replaces it;" \
        "nothing written" >&2
      exit 1
    elif [ "${TAVRIN_APT_ROTATE:-}" != 1 ]; then
      echo "apt-repo: $repo publishes the key $published, not $key: the stations that hold it would refuse" \
        "the repository; sign with that key, or, as packaging/signing-key names $key, set TAVRIN_APT_ROTATE=1" \
        "to replace it; nothing written" >&2
      exit 1
    fi
    [ -n "$check_only" ] ||
      echo "apt-repo: TAVRIN_APT_ROTATE=1: replacing the key $published with $key. Every station must download" \
        "the new tavrin-archive-keyring.pgp, check that gpg --show-keys shows $key, and install it in" \
        "/usr/share/keyrings/; until then its apt update refuses the repository"
  fi
fi
if [ -n "$check_only" ]; then
  echo "apt-repo: $repo may be signed with $signer"
  exit 0
fi

echo "apt-repo: signing with $signer"

# The new repository, beside REPO so that a rename puts it in place: the
# old one's files, its pool and what else it publishes, with new indexes.
mkdir -p "$(dirname "$repo")"
new=$(mktemp -d "$(dirname "$repo")/.${repo##*/}.new.XXXXXX")
chmod 755 "$new"
old_dists=''
if [ -d "$repo" ]; then
  cp -a "$repo/." "$new/"
  old_dists=$repo/dists/stable
  rm -rf "${new:?}/dists"
fi
mkdir -p "$new/$pool"
for deb in "${debs[@]}"; do install -m 644 "$deb" "$new/$pool/"; done

# by_hash DIR FILE...: each FILE also as DIR/by-hash/SHA256/ its checksum.
by_hash() {
  local dir=$1/by-hash/SHA256 file
  shift
  mkdir -p "$dir"
  for file in "$@"; do cp "$file" "$dir/$(sha256sum "$file" | cut -d' ' -f1)"; done
}
# The indexes, each arch's packages in a stable order. A station that read
# the previous Release just before this one replaced it still finds the
# indexes it names by their checksums.
dists=$new/dists/stable
for arch in "${arches[@]}"; do
  dir=$dists/main/binary-$arch
  mkdir -p "$dir"
  (cd "$new" && LC_ALL=C apt-ftparchive --arch "$arch" packages "$pool") >"$dir/Packages"
  gzip -9 -n -k "$dir/Packages"
  by_hash "$dir" "$dir/Packages" "$dir/Packages.gz"
  old=$old_dists/main/binary-$arch
  [ -z "$old_dists" ] || [ ! -f "$old/Packages" ] || by_hash "$dir" "$old/Packages" "$old/Packages.gz"
done
LC_ALL=C apt-ftparchive \
  -o APT::FTPArchive::Release::MD5=false \
  -o APT::FTPArchive::Release::SHA1=false \
  -o APT::FTPArchive::Release::SHA512=false \
  -o APT::FTPArchive::Release::Origin=tavrin \
  -o APT::FTPArchive::Release::Label=tavrin \
  -o APT::FTPArchive::Release::Suite=stable \
  -o APT::FTPArchive::Release::Codename=stable \
  -o "APT::FTPArchive::Release::Date=$(date -u -R)" \
  -o APT::FTPArchive::Release::Acquire-By-Hash=yes \
  -o "APT::FTPArchive::Release::Architectures=${arches[*]}" \
  -o APT::FTPArchive::Release::Components=main \
  -o "APT::FTPArchive::Release::Description=tavrin, one AX.25 unproto frame through an AGWPE packet engine" \
  release "$dists" >"$new/Release"
mv "$new/Release" "$dists/Release"
"${gpg_for_key[@]}" --local-user "$key" --digest-algo SHA512 --clearsign -o "$dists/InRelease" "$dists/Release"
"${gpg_for_key[@]}" --local-user "$key" --digest-algo SHA512 --armor --detach-sign -o "$dists/Release.gpg" \
  "$dists/Release"

# What a user installs: the public key alone, and the sources and pin files
# README.md shows.
"${gpg_for_key[@]}" --export --export-options export-minimal "$key" >"$new/tavrin-archive-keyring.pgp"
[ "$(published_keys "$new/tavrin-archive-keyring.pgp")" = "$key" ] ||
  { echo "apt-repo: the keyring exported for $key holds other keys" >&2; exit 1; }
cat >"$new/tavrin.sources" <<SOURCES
Types: deb
URIs: $url
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/tavrin-archive-keyring.pgp
SOURCES
cat >"$new/tavrin.pref" <<'PREF'
Package: *
Pin: release o=tavrin
Pin-Priority: 1

Package: tavrin
Pin: release o=tavrin
Pin-Priority: 500
PREF
# As apt would take it, with the keyring the repository publishes.
gpgv --quiet --keyring "$new/tavrin-archive-keyring.pgp" "$dists/InRelease"
gpgv --quiet --keyring "$new/tavrin-archive-keyring.pgp" "$dists/Release.gpg" "$dists/Release"

# Into place: the old repository moved aside, the new one renamed to it.
if [ -d "$repo" ]; then
  aside=$(mktemp -u "$(dirname "$repo")/.${repo##*/}.old.XXXXXX")
  mv -T "$repo" "$aside"
fi
mv -T "$new" "$repo"
new=''
if [ -n "$aside" ]; then
  rm -rf "${aside:?}"
  aside=''
fi
echo "apt-repo: $repo: $(find "$repo/$pool" -name '*.deb' | wc -l) packages, $(for arch in "${arches[@]}"; do
  printf '%s %s, ' "$arch" "$(grep -c '^Package:' "$repo/dists/stable/main/binary-$arch/Packages")"; done | sed 's/, $//')"
