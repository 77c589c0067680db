#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the source package the way Debian takes one, for each Debian
# RELEASE named (default: bookworm trixie sid, Debian 12, 13 and unstable,
# where a first upload goes), on this machine's architecture, the releases
# side by side:
#   - sbuild builds it in a minimal chroot (mmdebstrap's buildd variant,
#     made anew), unshare mode: only Build-Depends are installed;
#   - lintian of RELEASE itself, run in a chroot of RELEASE, on the .dsc and
#     sbuild's .changes (packaging/lintian.sh);
#   - autopkgtest runs debian/tests/ on the packages sbuild built, in a
#     fresh minbase root (autopkgtest-virt-unshare; its apt lists updated
#     first, as mmdebstrap leaves none);
#   - piuparts installs and purges the package of a scratch next release
#     (packaging/scratch-bump.sh), and installs the package sbuild built
#     from an apt repository then upgrades it to that one and purges it,
#     leaving nothing behind.
# And once, a plain build of each architecture whose project package holds
# another one's static programs (armhf's, tools/boards.sh static_deb),
# cross-built here: the ordinary dynamic build Debian would make (plain_build).
# The autopkgtests run on this machine's architecture only: on another they
# would need that architecture's chroot run through qemu-user by
# binfmt_misc, which this machine has not mounted (CONTRIBUTING.md,
# "Packages").
# A mirror's unstable is often served past the Valid-Until of its Release
# file; for sid alone, apt's chroots of this check take it all the same
# (Acquire::Check-Valid-Until "false"), and the output says so.
# Everything goes to build/source-check/: the source package, the plain
# builds and the scratch next release are made anew at each run, and each
# RELEASE checked has its own folder, RELEASE/, made anew when it is checked
# again (the other releases' are kept). Needs root (with subordinate ids
# for the unshare modes, added here when root has none), a Debian mirror in
# /etc/apt/sources.list*, and sbuild, mmdebstrap, autopkgtest, piuparts
# (./dev.sh source-check installs them).
#   checks/source/check.sh [RELEASE...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-lib.sh
DEB_VERSION=$(dpkg-parsechangelog -S Version) VERSION=$(changelog_version)
host=$(dpkg --print-architecture)
work=$PWD/build/source-check
# What piuparts is not to count against the package: the runtime files of
# the tmpfiles entry, the lock and its directory, made at boot, not by the
# package; the directory Debian 13's debconf leaves for itself, which
# Debian 12's piuparts (1.1.7) predates; and what systemd, which the package's sysusers entry brings into
# piuparts' minimal root (Depends: systemd | systemd-sysusers ...), leaves
# there when it is purged with it: its tmpfiles' directories and links.
ignored=(/run/tavrin/ /run/tavrin/tavrin.lock /var/cache/debconf/tmp.ci/
  /root/.ssh/ /var/cache/private/ /var/lib/private/ /var/log/private/
  /var/lib/systemd/coredump/ /var/lib/systemd/pstore/
  /etc/default/locale /etc/vconsole.conf)

[ "$(id -u)" -eq 0 ] || { echo "source-check: must run as root" >&2; exit 1; }
# The unshare modes map the chroot's users to root's subordinate ids.
if ! grep -q '^root:' /etc/subuid || ! grep -q '^root:' /etc/subgid; then
  echo "source-check: adding subordinate ids 1000000-1065535 to root (/etc/subuid, /etc/subgid)"
  usermod --add-subuids 1000000-1065535 --add-subgids 1000000-1065535 root
fi

releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie sid)
rm -rf "${work:?}/source" "${work:?}/next" "${work:?}/scratch-bump.log"
for plain in $(board_debs); do
  if static_deb "$plain"; then rm -rf "${work:?}/$plain"; fi
done
for release in "${releases[@]}"; do rm -rf "${work:?}/$release"; done
mkdir -p "$work/source"

echo "source-check: the source package (packaging/release.sh source)"
packaging/release.sh source
cp build/source/tavrin_"$VERSION".orig.tar.gz build/source/tavrin_"$DEB_VERSION".debian.tar.xz \
  build/source/tavrin_"$DEB_VERSION".dsc "$work/source/"
dsc=$work/source/tavrin_$DEB_VERSION.dsc
echo "source-check: the scratch next release, for the upgrade"
quietly "$work/scratch-bump.log" packaging/scratch-bump.sh "$work/next" "$(next_patch_version)" "$host"
next=$(tail -n 1 "$work/scratch-bump.log")

# check RELEASE: sbuild, lintian, autopkgtest and piuparts in RELEASE.
check() {
  local release=$1 mirror dir=$work/$1 deb status=0 aptopts=()
  mirror=$(debian_mirror "$release") || { echo "source-check: no Debian mirror for $release" >&2; return 1; }
  if [ "$release" = sid ] || [ "$release" = unstable ]; then
    echo "source-check: $release: apt takes a Release file past its Valid-Until (Acquire::Check-Valid-Until \"false\"), in this release's chroots alone"
    aptopts+=(--aptopt='Acquire::Check-Valid-Until "false"')
  fi
  mkdir -p "$dir/sbuild"
  quietly "$dir/mmdebstrap.log" mmdebstrap --mode=unshare --variant=buildd "${aptopts[@]}" "$release" \
    "$dir/buildd.tar" "$mirror" || return 1
  quietly "$dir/mmdebstrap.log" mmdebstrap --mode=unshare --variant=minbase "${aptopts[@]}" "$release" \
    "$dir/minbase.tar.gz" "$mirror" || return 1

  echo "source-check: $release: sbuild --chroot-mode=unshare (log $dir/sbuild/)"
  (cd "$dir/sbuild" && sbuild --chroot-mode=unshare --chroot="$dir/buildd.tar" --dist="$release" \
    --arch="$host" --jobs="$JOBS" --no-run-lintian --no-run-piuparts --no-run-autopkgtest \
    --no-apt-upgrade --no-apt-distupgrade "$dsc") >"$dir/sbuild.log" 2>&1 || status=$?
  local build
  build=$(find "$dir/sbuild" -name "tavrin_${DEB_VERSION}_$host.build" | head -n 1)
  sed -n '/^| Summary/,/^Version:/p' "$build" | grep -E '^(Build Architecture|Distribution|Status|Fail-Stage|Install-Time|Build-Time|Version):' |
    sed "s/^/source-check: $release: sbuild: /"
  [ "$status" -eq 0 ] || { tail -n 40 "$build" >&2; return 1; }
  deb=$dir/sbuild/tavrin_${DEB_VERSION}_$host.deb
  (cd "$dir/sbuild" && dpkg-deb -f "$deb" Version Depends) | sed "s/^/source-check: $release: built /"
  check_lintian "$release" "$mirror" "${aptopts[@]}" || return 1

  echo "source-check: $release: autopkgtest, virt-unshare (log $dir/autopkgtest.log)"
  autopkgtest --apt-upgrade --no-built-binaries --output-dir="$dir/autopkgtest" "$deb" "$dsc" -- \
    unshare --release "$release" --arch "$host" --tarball "$dir/minbase.tar.gz" >"$dir/autopkgtest.log" 2>&1 ||
    status=$?
  sed "s/^/source-check: $release: autopkgtest: /" "$dir/autopkgtest/summary"
  [ "$status" -eq 0 ] || { tail -n 40 "$dir/autopkgtest.log" >&2; return 1; }

  # The previous release from an apt repository, as users get it; the next
  # one upgrades it.
  echo "source-check: $release: piuparts $(basename "$next"), upgrading $(basename "$deb") (log $dir/piuparts.log)"
  quietly "$dir/apt-repo.log" env -u TAVRIN_APT_KEY_FILE TAVRIN_APT_KEY=throwaway \
    packaging/apt-repo.sh "$dir/previous" "$deb" || return 1
  local ignore=() file
  for file in "${ignored[@]}"; do ignore+=("--ignore=$file"); done
  piuparts --distribution="$release" --mirror="$mirror" --basetgz="$dir/minbase.tar.gz" \
    --bindmount="$dir/previous" \
    --extra-repo="deb [signed-by=$dir/previous/tavrin-archive-keyring.pgp] file://$dir/previous stable main" \
    "${ignore[@]}" --tmpdir="$dir" "$next" >"$dir/piuparts.log" 2>&1 || status=$?
  grep -E 'Installation of .* ok|Upgrade .* ok|PASS|FAIL|ERROR' "$dir/piuparts.log" | cut -c 1-200 |
    sed "s/^/source-check: $release: piuparts: /"
  [ "$status" -eq 0 ] || { tail -n 40 "$dir/piuparts.log" >&2; return 1; }
}

# check_lintian RELEASE MIRROR [MMDEBSTRAP OPTION...]: lintian of RELEASE on the source package and
# on sbuild's .changes (with the package it lists), through
# packaging/lintian.sh, in a chroot of RELEASE that mmdebstrap makes and
# throws away (TARGET /dev/null); its reports come out to RELEASE/lintian/.
# A warning or error fails the check, and so does lintian failing itself.
check_lintian() {
  local release=$1 mirror=$2 dir=$work/$1/lintian status files
  shift 2
  mkdir -p "$dir"
  files=("$work/source"/* "$work/$release/sbuild"/*.{changes,deb,buildinfo})
  # sbuild's .changes names the release built for, debian/changelog the one
  # an upload goes to (unstable): that mismatch is this check's own.
  cat >"$dir/run.sh" <<RUN
status=0
for check in "tavrin_$DEB_VERSION.dsc" \\
  "tavrin_${DEB_VERSION}_${host}.changes --suppress-tags distribution-and-changes-mismatch"; do
  # shellcheck disable=SC2086 # the file and its options
  bash /lint/tree/packaging/lintian.sh /lint/\$check || status=\$?
done >/lint/report 2>&1
echo "\$status" >/lint/status
RUN
  # shellcheck disable=SC2016 # $1: the chroot, in mmdebstrap's hooks
  quietly "$dir/mmdebstrap.log" mmdebstrap --mode=unshare --variant=apt --include=lintian "$@" \
    --customize-hook='mkdir -p "$1/lint/tree/packaging" "$1/lint/tree/debian"' \
    --customize-hook="copy-in ${files[*]} /lint" \
    --customize-hook="copy-in $PWD/packaging/lintian.sh /lint/tree/packaging" \
    --customize-hook="copy-in $PWD/debian/changelog $PWD/debian/control /lint/tree/debian" \
    --customize-hook="copy-in $dir/run.sh /lint" \
    --customize-hook='chroot "$1" bash /lint/run.sh' \
    --customize-hook="copy-out /lint/report /lint/status $dir" \
    "$release" /dev/null "$mirror" || return 1
  sed "s/^/source-check: $release: /" "$dir/report"
  status=$(cat "$dir/status")
  [ "$status" -eq 0 ] || { echo "source-check: $release: lintian: FAILED (status $status)" >&2; return 1; }
}

# plain_build ARCH: a plain Debian build of ARCH, as a buildd makes it:
# without the profile of its static programs (armhf's
# pkg.tavrin.static-armel) it is an ordinary dynamic build (armhf's for
# ARMv7), with its Depends from the C library's symbols and none of the
# static build's lintian overrides. Cross-built here from the .dsc.
plain_build() {
  local plain=$1 dir=$work/$1 deb
  mkdir -p "$dir"
  dpkg-source -x "$dsc" "$dir/tavrin-$VERSION" >"$dir/source.log" 2>&1
  (cd "$dir/tavrin-$VERSION" && DEB_BUILD_OPTIONS="parallel=$JOBS nocheck" \
    dpkg-buildpackage -us -uc -b -a "$plain" -Pnocheck) >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log" >&2; return 1; }
  deb=$dir/tavrin_${DEB_VERSION}_$plain.deb
  rm -rf "${dir:?}/root"
  dpkg-deb -x "$deb" "$dir/root"
  local depends file arch
  depends=$(dpkg-deb -f "$deb" Depends)
  file=$(file -b "$dir/root/usr/bin/tavrin")
  arch=$(readelf -A "$dir/root/usr/bin/tavrin" | sed -n 's/^ *Tag_CPU_arch: //p')
  # What makes the lock's group at install (dh_installsysusers), then the C
  # library and the C++ runtime, shared. The cross build reads libstdc++6's
  # from the cross toolchain, whose shlibs file gives no version.
  [[ $depends =~ ^"systemd | systemd-standalone-sysusers | systemd-sysusers",\ libc6\ \(\>=\ [0-9.]+\),\ libgcc-s1\ \(\>=\ [0-9.]+\),\ libstdc\+\+6(\ \(\>=\ [0-9.]+\))?$ ]] ||
    { echo "source-check: $plain: Depends: $depends" >&2; return 1; }
  [[ $file == *"dynamically linked"* ]] || { echo "source-check: $plain: $file" >&2; return 1; }
  [ "$arch" = v7 ] || { echo "source-check: $plain: built for ARM $arch" >&2; return 1; }
  ! grep -qs statically-linked-binary "$dir/root/usr/share/lintian/overrides/tavrin" ||
    { echo "source-check: $plain: the static build's lintian overrides" >&2; return 1; }
  echo "source-check: $plain without the profile: Depends: $depends; ARM $arch, ${file%%, BuildID*}"
}

failed=()
for plain in $(board_debs); do
  static_deb "$plain" || continue
  echo "source-check: a plain $plain build (log $work/$plain/build.log)"
  plain_build "$plain" || failed+=("$plain")
done
# The releases side by side, each into RELEASE/check.log, shown in turn.
pids=()
for release in "${releases[@]}"; do
  mkdir -p "$work/$release"
  (
    start=$SECONDS
    if check "$release"; then
      echo "source-check: $release: passed in $((SECONDS - start)) s"
    else
      echo "source-check: $release: FAILED after $((SECONDS - start)) s"
      exit 1
    fi
  ) >"$work/$release/check.log" 2>&1 &
  pids+=($!)
done
for i in "${!releases[@]}"; do
  wait "${pids[$i]}" || failed+=("${releases[$i]}")
  cat "$work/${releases[$i]}/check.log"
done
[ ${#failed[@]} -eq 0 ] || { echo "source-check: FAILED for ${failed[*]}"; exit 1; }
echo "source-check: passed for ${releases[*]}"
