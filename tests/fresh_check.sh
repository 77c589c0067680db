#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the quick start on a machine with nothing installed: a fresh Debian
# 12 minbase root made with debootstrap under build/fresh-check/, the tracked
# files of this checkout copied in (with their changes not yet committed),
# then ./dev.sh demo and ./dev.sh test as root in a chroot, with /proc, /sys
# and /dev mounted in a mount namespace of its own and unmounted after.
# Downloaded packages are kept in build/fresh-check/cache between runs; the
# root itself is made anew each time. Needs root, debootstrap and git
# (./dev.sh fresh-check installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh

# The Debian mirror apt-get uses here, for bookworm's main component.
debian_mirror() {
  {
    sed -E 's/\[[^]]*\] *//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" && $3 == "bookworm" { print $2 }'
    awk '/^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") print uri }' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null
  } | head -n 1
}

[ "$(id -u)" -eq 0 ] || { echo "fresh-check: must run as root" >&2; exit 1; }
dir=$PWD/build/fresh-check
root=$dir/root
mirror=$(debian_mirror)
[ -n "$mirror" ] || { echo "fresh-check: no bookworm mirror in /etc/apt/sources.list*" >&2; exit 1; }
if [ -d "$root" ]; then
  # A root left by an interrupted run may still have something mounted.
  if grep -q " $root/" /proc/mounts; then
    echo "fresh-check: $root still has mounts; unmount them first" >&2
    exit 1
  fi
  rm -rf "$root"
fi
mkdir -p "$dir/cache"
echo "fresh-check: debootstrap --variant=minbase bookworm (log $dir/debootstrap.log)"
quietly "$dir/debootstrap.log" \
  debootstrap --variant=minbase --cache-dir="$dir/cache" bookworm "$root" "$mirror" || exit 1
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/root/tavrin"
git ls-files -z | while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$root/root/tavrin"
echo "fresh-check: ./dev.sh demo, then ./dev.sh test, in the chroot (log $dir/run.log)"
status=0
# shellcheck disable=SC2016 # the script expands its own variables, in the new namespace
unshare -m -- bash -c '
  set -e
  root=$1
  # A root that is a mount point, so that namespaces made inside the
  # chroot (the Direwolf tests make their own) can change its propagation.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  status=0
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 bash -c "cd /root/tavrin && ./dev.sh demo && ./dev.sh test" </dev/null || status=$?
  umount -R "$root"
  exit "$status"
' fresh-check "$root" 2>&1 | tee "$dir/run.log" || status=$?
if [ "$status" -eq 0 ]; then
  echo "fresh-check: passed: the quick start works on a fresh Debian 12"
else
  echo "fresh-check: FAILED (exit status $status; log $dir/run.log)"
fi
exit "$status"
