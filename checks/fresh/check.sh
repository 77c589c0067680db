#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the quick start on a machine with nothing installed, for each
# Debian RELEASE named (default: bookworm trixie, Debian 12 and 13): a fresh
# minbase root made with debootstrap in build/fresh-check/RELEASE/root/, the
# tracked files of this checkout copied in (with their changes not yet
# committed), then ./dev.sh demo and ./dev.sh test as root in a chroot, with
# /proc, /sys and /dev mounted in a mount namespace of its own and unmounted
# after (tools/in-root.sh). For this machine's release, the one
# the release files are made on, ./dev.sh release then runs in a fresh root
# of its own, so that it needs no package that only ./dev.sh test installs.
# For a release other than this machine's, first in a fresh root of its own,
# each Debian package built here (this machine's and those of
# PACKAGE_ARCHES, which ./dev.sh sets) is installed with apt, as a user of
# that release would get it, sends a frame to the loopback receiver (under
# qemu-user for another architecture) and is removed
# (checks/fresh/install.sh).
# Downloaded packages are kept in build/fresh-check/cache between runs; the
# roots are made anew each time. Needs root, debootstrap, git and what
# packaging/release.sh packages needs (./dev.sh fresh-check installs them).
#   checks/fresh/check.sh [RELEASE...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-lib.sh
source tools/root-lib.sh  # new_root, in_root

# This machine's Debian release, whose packages the other releases install.
host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)

# What the root of another release installs: the packages, and the receiver
# of this machine's static build, which needs nothing beyond the C and C++
# libraries of a minbase root.
build_packages_and_receiver() {
  local arch name board
  arch=$(dpkg --print-architecture)
  # shellcheck disable=SC2086 # a list of names
  quietly "$LOGS/fresh-check-packages.log" packaging/release.sh packages "$arch" ${PACKAGE_ARCHES:-} ||
    return 1
  packages=()
  build_facts "$(preset_dir release)"
  for name in "$arch" ${PACKAGE_ARCHES:-}; do packages+=("$(project_deb "$name")"); done
  board=$(board_of "$arch")
  quietly "$LOGS/fresh-check-static.log" build_preset "$(board_preset "$board")" || return 1
  build_facts "$(board_dir "$board")"
  receiver=$TAVRIN_RECEIVER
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
    in_root "$dir/install-root" bash /root/tavrin/checks/fresh/install.sh 2>&1 | tee -a "$dir/run.log" ||
      status=$?
  fi
  if [ "$status" -eq 0 ]; then
    new_root "$release" "$dir/root" || return 1
    echo "fresh-check: $release: ./dev.sh demo, then ./dev.sh test, in the chroot (log $dir/run.log)"
    { in_root "$dir/root" /root/tavrin/dev.sh demo && in_root "$dir/root" /root/tavrin/dev.sh test; } 2>&1 |
      tee -a "$dir/run.log" || status=$?
  fi
  if [ "$status" -eq 0 ] && [ "$release" = "$host_release" ]; then
    new_root "$release" "$dir/release-root" || return 1
    echo "fresh-check: $release: ./dev.sh release in a root of its own (log $dir/run.log)"
    in_root "$dir/release-root" env TAVRIN_APT_KEY=throwaway /root/tavrin/dev.sh release 2>&1 | tee -a "$dir/run.log" || status=$?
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
