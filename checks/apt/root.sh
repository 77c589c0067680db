#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by checks/apt/check.sh as root in a fresh root, whose
# /srv/releases/ holds the repository as each release leaves it (1, 2) and
# a tampered copy: publishes each in turn at /srv/tavrin-apt (the address
# URL, file:///srv/tavrin-apt) and uses it as README.md says:
#   - the keyring, the .sources file and the pin added, apt install tavrin,
#     and a frame sent to tavrin-receiver;
#   - release 2 published: apt upgrade brings NEXT_VERSION, tavrin --version says so;
#   - the other Debian architectures of cmake/boards.txt: their indexes
#     list their packages, which apt-get download fetches for their
#     architecture, and which are installed and run under qemu-user where
#     the mirror serves what they need;
#   - the tampered repository (release 2, an index changed): apt update,
#     fetching it anew, refuses it.
# FINGERPRINT is the key's, as the maintainer publishes it.
#   checks/apt/root.sh URL NEXT_VERSION FINGERPRINT
set -euo pipefail
# shellcheck source=../../tools/check-lib.sh
source "$(dirname "$0")/../../tools/check-lib.sh"
url=$1 next_version=$2 fingerprint=$3
scratch=$(mktemp -d)
trap 'rm -rf "${scratch:?}"' EXIT
cd /root
log=/root/apt.log
publish() {
  rm -rf /srv/tavrin-apt
  cp -a "/srv/releases/$1" /srv/tavrin-apt
}
show() {
  echo "\$ $*"
  "$@" 2>&1 | grep -v '^WARNING: apt does not have a stable CLI interface' | grep -v '^$'
}
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

publish 1
# README.md: From the apt repository, in a minimal root: the packages it
# names, the files downloaded from the repository's root, the key's
# fingerprint checked.
quietly "$log" apt_get update
quietly "$log" apt_get install -y ca-certificates curl gpg
for file in tavrin-archive-keyring.pgp tavrin.sources tavrin.pref; do curl -fsSLO "$url/$file"; done
show gpg --show-keys tavrin-archive-keyring.pgp
gpg --show-keys --with-colons tavrin-archive-keyring.pgp | grep -q "^fpr:.*:$fingerprint:" ||
  fail "tavrin-archive-keyring.pgp holds no key $fingerprint"
grep -qx "URIs: $url" tavrin.sources || fail "tavrin.sources names $(grep URIs: tavrin.sources)"
install -m 644 tavrin-archive-keyring.pgp /usr/share/keyrings/
install -m 644 tavrin.sources /etc/apt/sources.list.d/
install -m 644 tavrin.pref /etc/apt/preferences.d/
quietly "$log" apt_get update
echo "release 1 published, before the install:"
show apt policy tavrin
quietly "$log" apt_get install -y tavrin

# A frame from the installed tavrin to the installed receiver.
start_receiver tavrin-receiver --count 1 --hex
tavrin -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS -m "apt install on $codename"
wait "$receiver_pid" || fail "tavrin-receiver exited with status $?"
grep -qxF "[0] N0CALL>APRS:apt install on $codename" "$scratch/got" || fail "the receiver got: $(cat "$scratch/got")"
echo "tavrin $(dpkg-query -W -f='${Version}' tavrin) installed with apt; the receiver got:"
cat "$scratch/got"
echo "\$ tavrin --version"
tavrin --version

publish 2
quietly "$log" apt_get update
echo "release 2 published, before the upgrade:"
show apt policy tavrin
quietly "$log" apt_get upgrade -y
echo "after apt upgrade:"
show apt policy tavrin
version=$(tavrin --version)
echo "\$ tavrin --version"
echo "$version"
[ "$version" = "tavrin $next_version" ] || fail "after the upgrade, tavrin --version printed '$version'"

# The other architectures' indexes, and their packages.
mapfile -t foreign < <(board_debs | grep -vx "$(dpkg --print-architecture)")
for arch in "${foreign[@]}"; do dpkg --add-architecture "$arch"; done
quietly "$log" apt_get update
mkdir -p /root/download
for arch in "${foreign[@]}"; do
  (cd /root/download && quietly "$log" apt_get download "tavrin:$arch")
  # Whatever its Debian revision: the project's own (tools/build-lib.sh).
  debs=(/root/download/tavrin_"$next_version"-*_"$arch".deb)
  deb=${debs[0]}
  { [ ${#debs[@]} -eq 1 ] && [ -f "$deb" ]; } || fail "apt-get download tavrin:$arch fetched $(ls /root/download)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is for $(dpkg-deb -f "$deb" Architecture)"
  echo "apt-get download tavrin:$arch: $(basename "$deb"), Architecture: $arch," \
    "index: $(apt-cache madison "tavrin:$arch" | awk '{ print $3 }' | paste -sd ' ')"
done
quietly "$log" apt_get install -y --no-install-recommends qemu-user
for arch in "${foreign[@]}"; do
  install_or_report "$log" "$arch" "tavrin:$arch" || continue
  start_receiver run_on_board "$arch" /usr/bin/tavrin-receiver --count 1 --hex
  run_on_board "$arch" /usr/bin/tavrin -i 127.0.0.1 -p "$receiver_port" -f N0CALL -t APRS -m "tavrin:$arch"
  wait "$receiver_pid" || fail "tavrin-receiver:$arch exited with status $?"
  grep -qxF "[0] N0CALL>APRS:tavrin:$arch" "$scratch/got" || fail "the receiver got: $(cat "$scratch/got")"
  echo "tavrin:$arch $(dpkg-query -W -f='${Version}' "tavrin:$arch") installed with apt, run under qemu-user:" \
    "$(run_on_board "$arch" /usr/bin/tavrin --version), and a frame sent and received"
done

# Its Release file is release 2's, which apt holds already with the indexes
# it names: the station fetches the repository anew, as when first added.
publish tampered
rm -f /var/lib/apt/lists/*tavrin-apt*
echo "the tampered repository published, fetched anew:"
if apt-get update >tampered.log 2>&1; then
  cat tampered.log
  fail "apt-get update took a Packages index changed after signing"
fi
grep -E '^(E|W|Err):' tampered.log
grep -q 'Hash Sum mismatch\|unexpected size' tampered.log || fail "apt-get update failed otherwise: $(cat tampered.log)"
echo "apt-get update refused it"
