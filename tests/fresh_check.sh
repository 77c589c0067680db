#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the quick start on a machine with nothing installed, for each
# Debian RELEASE named (default: bookworm trixie, Debian 12 and 13): a fresh
# minbase root made with debootstrap under build/fresh-check/RELEASE/, the
# tracked files of this checkout copied in (with their changes not yet
# committed), then ./dev.sh demo and ./dev.sh test as root in a chroot, with
# /proc, /sys and /dev mounted in a mount namespace of its own and unmounted
# after. In the root of a release other than this machine's, the Debian
# package built here is first installed with apt, as a user of that release
# would get it, sends a frame to the loopback receiver and is removed.
# Downloaded packages are kept in build/fresh-check/cache between runs; the
# roots are made anew each time. Needs root, debootstrap, git and what
# packaging/release.sh package needs (./dev.sh fresh-check installs them).
#   tests/fresh_check.sh [RELEASE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh

# This machine's Debian release, whose package the other releases install.
host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")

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

# What the root of another release installs: this machine's package, and
# the receiver of its static build, which needs nothing beyond the C and C++
# libraries of a minbase root.
build_package_and_receiver() {
  local arch name
  arch=$(dpkg --print-architecture)
  quietly "$LOGS/fresh-check-package.log" packaging/release.sh package || return 1
  package=$PWD/dist/tavrin_${VERSION}_$arch.deb
  quietly "$LOGS/fresh-check-static.log" static_build "$arch" || return 1
  for name in tavrin-receiver agw-receiver; do
    receiver=$PWD/$(static_dir "$arch")/tools/$name
    [ -x "$receiver" ] && return 0
  done
  echo "fresh-check: no receiver in $(static_dir "$arch")/tools" >&2
  return 1
}

# The package installed with apt in the root, a frame sent with it to the
# receiver on loopback, which prints it in hex, and the package removed.
INSTALL_CHECK='
  set -e
  cd /root
  { apt-get update && apt-get install -y ./tavrin.deb; } >install.log 2>&1 || { cat install.log; exit 1; }
  ./receiver --port-file port --count 1 --hex >got &
  for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
  tavrin -i 127.0.0.1 -p "$(cat port)" -f N0CALL -t APRS -m "Hello from $(. /etc/os-release && echo "$PRETTY_NAME")"
  wait $!
  echo "$(dpkg-query -W -f="\${Package} \${Version} \${Architecture}" tavrin) installed with apt; the receiver got:"
  cat got
  [ -s got ]
  apt-get purge -y tavrin >>install.log 2>&1
  rm tavrin.deb receiver port got install.log
'

# check RELEASE: the check of one release, timed.
check() {
  local release=$1 dir=$PWD/build/fresh-check/$1 root mirror start=$SECONDS
  root=$dir/root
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
  mkdir -p "$dir" build/fresh-check/cache
  echo "fresh-check: debootstrap --variant=minbase $release (log $dir/debootstrap.log)"
  quietly "$dir/debootstrap.log" debootstrap --variant=minbase --cache-dir="$PWD/build/fresh-check/cache" \
    "$release" "$root" "$mirror" || return 1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mkdir -p "$root/root/tavrin"
  git ls-files -z | while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$root/root/tavrin"
  local status=0
  : >"$dir/run.log"
  if [ "$release" != "$host_release" ]; then
    echo "fresh-check: $release: apt install ./$(basename "$package") (built on $host_release), then a send"
    cp "$package" "$root/root/tavrin.deb"
    cp "$receiver" "$root/root/receiver"
    in_root "$root" "$INSTALL_CHECK" 2>&1 | tee -a "$dir/run.log" || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    echo "fresh-check: $release: ./dev.sh demo, then ./dev.sh test, in the chroot (log $dir/run.log)"
    in_root "$root" "cd /root/tavrin && ./dev.sh demo && ./dev.sh test" 2>&1 | tee -a "$dir/run.log" || status=$?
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
package='' receiver=''
for release in "${releases[@]}"; do
  if [ "$release" != "$host_release" ] && [ -z "$package" ]; then
    echo "fresh-check: building the package and receiver of $host_release here"
    build_package_and_receiver || exit 1
  fi
done
failed=()
for release in "${releases[@]}"; do check "$release" || failed+=("$release"); done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fresh-check: FAILED for ${failed[*]}"
  exit 1
fi
echo "fresh-check: passed for ${releases[*]}"
