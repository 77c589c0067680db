#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the apt repository (packaging/apt-repo.sh) as a station gets it,
# for each Debian RELEASE named (default: bookworm trixie, Debian 12 and
# 13), in a fresh minbase root (new_root, tools/root-lib.sh). Made here first,
# all signed by one throwaway key made for this check:
#   release 1     this commit's packages for each Debian architecture of
#                 cmake/boards.txt;
#   release 2     the same repository after a second release, a scratch
#                 bump to the next patch version built in a clone
#                 (packaging/scratch-bump.sh) and added by that clone's
#                 packaging/apt-repo.sh;
#   tampered      release 2 with a Packages index changed after signing.
# Then in the root, checks/apt/root.sh publishes each in turn at
# file:///srv/tavrin-apt and uses it as README.md says. Work and logs in
# build/apt-check/. Needs root and what fresh-check needs (./dev.sh
# apt-check installs it).
#   checks/apt/check.sh [RELEASE...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-lib.sh
source tools/root-lib.sh  # new_root, in_root

[ "$(id -u)" -eq 0 ] || { echo "apt-check: must run as root" >&2; exit 1; }
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
mapfile -t arches < <(board_debs)
work=$PWD/build/apt-check
url=file:///srv/tavrin-apt
rm -rf "${work:?}"
mkdir -p "$work/releases"

# The key both releases are signed with, as a maintainer's would be, but a
# throwaway one, which packaging/signing-key does not name; its secret part
# gone when the check ends.
trap 'rm -rf "${work:?}/gnupg" "${work:?}/key.gpg"' EXIT
mkdir -m 700 "$work/gnupg"
gpg --batch --quiet --homedir "$work/gnupg" --passphrase '' \
  --quick-gen-key 'tavrin apt-check throwaway key <tavrin@example.org>' ed25519 sign 1d
(umask 077 && gpg --batch --homedir "$work/gnupg" --export-secret-keys >"$work/key.gpg")
fingerprint=$(gpg --batch --homedir "$work/gnupg" --list-secret-keys --with-colons | awk -F: '$1 == "fpr" { print $10; exit }')
gpgconf --homedir "$work/gnupg" --kill all
echo "apt-check: the repositories are signed with a throwaway key made for this check, $fingerprint"
unset TAVRIN_APT_ROTATE
export TAVRIN_APT_KEY=throwaway TAVRIN_APT_KEY_FILE=$work/key.gpg TAVRIN_APT_URL=$url

echo "apt-check: release 1: the packages of $(git rev-parse --short HEAD) for ${arches[*]}"
quietly "$work/packages.log" packaging/release.sh packages "${arches[@]}" || exit 1
debs=()
for arch in "${arches[@]}"; do debs+=("$(project_deb "$arch")"); done
packaging/apt-repo.sh "$work/releases/1" "${debs[@]}"

next_version=$(next_patch_version)
echo "apt-check: release 2: a scratch bump to $next_version, built in $work/next"
quietly "$work/scratch-bump.log" packaging/scratch-bump.sh "$work/next" "$next_version" "${arches[@]}" || exit 1
mapfile -t next < <(tail -n "${#arches[@]}" "$work/scratch-bump.log")
cp -a "$work/releases/1" "$work/releases/2"
"$work/next/packaging/apt-repo.sh" "$work/releases/2" "${next[@]}"

echo "apt-check: tampered: release 2 with a Description changed in the ${arches[0]} index after signing"
cp -a "$work/releases/2" "$work/releases/tampered"
index=$work/releases/tampered/dists/stable/main/binary-${arches[0]}/Packages
by_hash=${index%/*}/by-hash/SHA256
signed=$(sha256sum "$index" | cut -d' ' -f1) signed_gz=$(sha256sum "$index.gz" | cut -d' ' -f1)
sed -i '0,/^Description: .*/s//Description: not what the maintainer signed/' "$index"
gzip -9 -n -f -k "$index"
# And the copies apt fetches by the checksums that Release names.
cp "$index" "$by_hash/$signed"
cp "$index.gz" "$by_hash/$signed_gz"

(cd "$work/releases/2" && find . | sort) >"$work/tree"
echo "apt-check: the repository after release 2:"
sed 's/^/  /' "$work/tree"

# check RELEASE: the check in a fresh root of RELEASE.
check() {
  local release=$1 root=$work/$1/root start=$SECONDS status=0
  new_root "$release" "$root" || return 1
  mkdir -p "$root/srv/releases"
  cp -a "$work/releases/." "$root/srv/releases/"
  echo "apt-check: $release: the repository as README.md says, in the root (log $work/$release/run.log)"
  in_root "$root" bash /root/tavrin/checks/apt/root.sh "$url" "$next_version" "$fingerprint" 2>&1 | tee "$work/$release/run.log" |
    sed "s/^/apt-check: $release: /" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "apt-check: $release: passed in $((SECONDS - start)) s"
  else
    echo "apt-check: $release: FAILED (exit status $status; log $work/$release/run.log)"
  fi
  return "$status"
}

failed=()
for release in "${releases[@]}"; do check "$release" || failed+=("$release"); done
[ ${#failed[@]} -eq 0 ] || { echo "apt-check: FAILED for ${failed[*]}"; exit 1; }
echo "apt-check: passed for ${releases[*]}"
