# SPDX-License-Identifier: MIT
# Fresh Debian roots for the checks that prove the project on a machine
# with nothing installed (checks/fresh, checks/apt): one made with
# debootstrap, and a command run in it as root. Source it from the top of
# the source tree, after tools/build-lib.sh.

# in_root ROOT COMMAND...: runs COMMAND as root in a chroot into ROOT, with
# a clean environment but for JOBS, its output shown.
in_root() {
  unshare -m -- bash tools/in-root.sh "$1" "$JOBS" "${@:2}"
}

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
    rm -rf "${root:?}"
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
