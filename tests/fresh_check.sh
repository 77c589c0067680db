#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the quick start on a machine with nothing installed, for each
# Debian RELEASE named (default: bookworm trixie, Debian 12 and 13): a fresh
# minbase root made with debootstrap in build/fresh-check/RELEASE/root/, the
# tracked files of this checkout copied in (with their changes not yet
# committed), then ./dev.sh demo and ./dev.sh test as root in a chroot, with
# /proc, /sys and /dev mounted in a mount namespace of its own and unmounted
# after. For a release other than this machine's, first in a fresh root of
# its own, each Debian package built here (this machine's and those of
# PACKAGE_ARCHES, which ./dev.sh sets) is installed with apt, as a user of
# that release would get it, sends a frame to the loopback receiver (under
# qemu-user for another architecture) and is removed.
# Downloaded packages are kept in build/fresh-check/cache between runs; the
# roots are made anew each time. Needs root, debootstrap, git and what
# packaging/release.sh packages needs (./dev.sh fresh-check installs them).
#   tests/fresh_check.sh [RELEASE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh

# This machine's Debian release, whose packages the other releases install.
host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)

# The Debian mirror apt-get uses here for RELEASE's main component, or for
# this machine's own release: the same mirror serves the others.
debian_mirror() {
  local release
  for release in "$1" "$host_release"; do
    {
      sed -E 's/\[[^]]*\] *//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v suite="$release" '$1 == "deb" && $3 == suite { print $2 }'
      awk -v suite="$release" '/^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) print uri }' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null
    } | head -n 1 | grep . && return 0
  done
  return 1
}

# in_root ROOT SCRIPT: runs the bash SCRIPT as root in a chroot into ROOT,
# with a clean environment but for JOBS, its output shown.
in_root() {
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
      LANG=C.UTF-8 JOBS="$3" bash -c "$2" </dev/null || status=$?
    umount -R "$root"
    exit "$status"
  ' fresh-check "$@" "$JOBS"
}

# What the root of another release installs: the packages, and the receiver
# of this machine's static build, which needs nothing beyond the C and C++
# libraries of a minbase root.
build_packages_and_receiver() {
  local arch name
  arch=$(dpkg --print-architecture)
  # shellcheck disable=SC2086 # a list of names
  quietly "$LOGS/fresh-check-packages.log" packaging/release.sh packages "$arch" ${PACKAGE_ARCHES:-} ||
    return 1
  packages=()
  for name in "$arch" ${PACKAGE_ARCHES:-}; do packages+=("build/deb/$name/tavrin_${VERSION}_$name.deb"); done
  quietly "$LOGS/fresh-check-static.log" static_build "$arch" || return 1
  receiver=$PWD/$(static_dir "$arch")/tools/tavrin-receiver
}

# In /root/install-check: each package installed with apt in the root, a
# frame sent with it to the receiver on loopback, which prints it in hex, and
# the package removed. A package whose dependencies the mirror does not
# serve (a mirror may hold a part of the archive only) is named as not
# checked, rather than failing the check.
# shellcheck disable=SC2016 # a script for the root, which expands its own variables
INSTALL_CHECK='
  set -e
  source /root/tavrin/tests/packaging/lib.sh
  cd /root/install-check
  quiet() { "$@" >>apt.log 2>&1 || { cat apt.log; exit 1; }; }
  host=$(dpkg --print-architecture) foreign=no
  for deb in tavrin_*.deb; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    [ "$arch" = "$host" ] || { dpkg --add-architecture "$arch"; foreign=yes; }
  done
  quiet apt-get update
  [ "$foreign" = no ] || quiet apt-get install -y --no-install-recommends qemu-user
  for deb in tavrin_*.deb; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    if ! apt-get install -y --download-only "./$deb" >download.log 2>&1; then
      grep -q "^E: Failed to fetch" download.log || { cat download.log; exit 1; }
      echo "$deb: NOT CHECKED: the mirror lacks a package it needs:"
      grep "^E: Failed to fetch" download.log
      continue
    fi
    quiet apt-get install -y "./$deb"
    rm -f port got
    ./receiver --port-file port --count 1 --hex >got &
    for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
    run_on_board "$arch" /usr/bin/tavrin -i 127.0.0.1 -p "$(cat port)" -f N0CALL -t APRS \
      -m "$deb on $(. /etc/os-release && echo "$PRETTY_NAME")"
    wait $!
    echo "$(dpkg-query -W -f="\${Package} \${Version} \${Architecture}" "tavrin:$arch") installed with apt, Depends: $(dpkg-query -W -f="\${Depends}" "tavrin:$arch"); the receiver got:"
    cat got
    [ -s got ]
    quiet apt-get purge -y "tavrin:$arch"
  done
'

# new_root RELEASE ROOT: a fresh minbase root of RELEASE made at ROOT, with
# the tracked files of this checkout in /root/tavrin.
new_root() {
  local release=$1 root=$2 mirror
  mirror=$(debian_mirror "$release") ||
    { echo "fresh-check: no Debian mirror in /etc/apt/sources.list*" >&2; return 1; }
  if [ -d "$root" ]; then
    # A root left by an interrupted run may still have something mounted.
    if grep -q " $root/" /proc/mounts; then
      echo "fresh-check: $root still has mounts; unmount them first" >&2
      return 1
    fi
    rm -rf "$root"
  fi
  mkdir -p "$(dirname "$root")" build/fresh-check/cache
  echo "fresh-check: debootstrap --variant=minbase $release $root (log $root.log)"
  quietly "$root.log" debootstrap --variant=minbase --cache-dir="$PWD/build/fresh-check/cache" \
    "$release" "$root" "$mirror" || return 1
  # This machine's way out to the package registries: its resolver, and the
  # certificate authorities its npm is told to trust (a network that reaches
  # the registries through a TLS proxy has one of its own).
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  local cafile
  cafile=$(sed -n 's/^cafile *= *//p' /etc/npmrc 2>/dev/null | tail -n 1)
  if [ -f "$cafile" ]; then
    cp "$cafile" "$root/etc/npm-ca.crt"
    echo "cafile=/etc/npm-ca.crt" >"$root/etc/npmrc"
  fi
  mkdir -p "$root/root/tavrin"
  git ls-files -z | while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$root/root/tavrin"
}

# check RELEASE: the check of one release, timed: in a root of its own
# first, unless RELEASE is this machine's, the packages built here; then
# the quick start in another.
check() {
  local release=$1 dir=$PWD/build/fresh-check/$1 start=$SECONDS status=0
  mkdir -p "$dir"
  : >"$dir/run.log"
  if [ "$release" != "$host_release" ]; then
    new_root "$release" "$dir/install-root" || return 1
    echo "fresh-check: $release: apt install of each package built on $host_release, then a send"
    mkdir "$dir/install-root/root/install-check"
    cp "${packages[@]}" "$dir/install-root/root/install-check/"
    cp "$receiver" "$dir/install-root/root/install-check/receiver"
    in_root "$dir/install-root" "$INSTALL_CHECK" 2>&1 | tee -a "$dir/run.log" || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    new_root "$release" "$dir/root" || return 1
    echo "fresh-check: $release: ./dev.sh demo, then ./dev.sh test, in the chroot (log $dir/run.log)"
    in_root "$dir/root" "cd /root/tavrin && ./dev.sh demo && ./dev.sh test && ./dev.sh pi-check" 2>&1 | tee -a "$dir/run.log" ||
      status=$?
  fi
  local took=$((SECONDS - start))
  if [ "$status" -eq 0 ]; then
    echo "fresh-check: $release: passed in $((took / 60)) min $((took % 60)) s"
  else
    echo "fresh-check: $release: FAILED (exit status $status, after $((took / 60)) min $((took % 60)) s; log $dir/run.log)"
  fi
  return "$status"
}

[ "$(id -u)" -eq 0 ] || { echo "fresh-check: must run as root" >&2; exit 1; }
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
packages=() receiver=''
for release in "${releases[@]}"; do
  if [ "$release" != "$host_release" ] && [ -z "$receiver" ]; then
    echo "fresh-check: building the packages and receiver of $host_release here"
    build_packages_and_receiver || exit 1
  fi
done
failed=()
for release in "${releases[@]}"; do check "$release" || failed+=("$release"); done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fresh-check: FAILED for ${failed[*]}"
  exit 1
fi
echo "fresh-check: passed for ${releases[*]}"
