#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The beacon of the README's "Beacons from systemd" and its cron recipe, on
# a booted Debian of each RELEASE (default: bookworm trixie, Debian 12 and
# 13) under qemu-system-x86_64 (tools/vm/driver.sh; KVM where a probe boot
# shows that it works, else TCG), with systemd as PID 1 and no network
# device. This machine's Debian package (packaging/release.sh package) is
# installed with apt, Direwolf runs as Debian's direwolf.service with the
# README's configuration for no sound card, and the README's commands copy
# and enable the shipped units, changed in nothing but the callsign. Three
# boots of one throw-away overlay of the cached image (build/vm/RELEASE/):
#   setup    checks/vm/guest/setup.sh: the set-up, the package installed
#            as the upgrade of an older one whose lock was in /run/lock
#   beacons  checks/vm/guest/beacons.sh: the timer's first beacon after boot;
#            a cron user and the service through the one lock, in each
#            order; status 2 not tried again; a held lock waited for, and
#            one held past the bound given up on; a slow connect on a busy
#            channel, its frame on the air once
#   race     checks/vm/guest/race.sh: a boot with Direwolf not enabled and
#            slow to listen, the race lost once and the retry sent
# What shows each: the journal, and the frames Direwolf logs as
# transmitted. The releases run at once; each ends in a line
# "vm-check: RELEASE: passed ..." or "... FAILED ...", and the run in
# "vm-check: passed for ..." or "vm-check: FAILED for ...".
# TAVRIN_VM_WITHOUT_TMPFILES=1 removes the package's tmpfiles.d entry
# after the install, as a package without it would be: the check must fail.
# VM_ACCEL=kvm|tcg decides the accelerator instead of the probe.
#   checks/vm/check.sh [RELEASE...]
# Needs root, debootstrap, qemu-system-x86, qemu-utils, e2fsprogs and what
# packaging/release.sh package needs (./dev.sh vm-check installs them).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tools/build-lib.sh
source checks/vm/lib.sh
source tools/markdown-lib.sh

fail() {
  echo "vm-check: FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "must run as root (debootstrap)"
releases=("$@")
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
# The packages of the station, and fs.protected_regular, which a standard
# Debian sets and the lock file's ownership is about: procps sets it on
# Debian 12, linux-sysctl-defaults on Debian 13 (procps and systemd
# recommend it there; debootstrap installs no recommendations). iproute2
# gives the engine a LAN address of the guest's own (a dummy interface).
image_packages() {
  echo direwolf cron iproute2
  [ "$1" = bookworm ] || echo linux-sysctl-defaults
}
start=$SECONDS
# The run's files: build/vm/run-RELEASE/ (-without-tmpfiles after it for
# that check).
RUN_SUFFIX=
[ "${TAVRIN_VM_WITHOUT_TMPFILES:-}" != 1 ] || RUN_SUFFIX=-without-tmpfiles
took() { local s=$((SECONDS - $1)); echo "$((s / 60)) min $((s % 60)) s"; }

# readme_files DIR: what the guest takes from the README, into DIR:
# direwolf.conf (the Direwolf section's configuration for one radio,
# ACHANNELS 1, with its line for no sound card), readme-commands (the root commands of "Beacons from
# systemd", one a line, in order), tavrin-beacon and crontab (the cron
# recipe of the Examples).
readme_files() {
  local dir=$1 readme=$1/readme confs adevice
  markdown_blocks README.md Direwolf "$readme/direwolf"
  mapfile -t confs < <(grep -l '^AGWPORT ' "$readme"/direwolf/[0-9]* | xargs -r grep -lx 'ACHANNELS 1')
  [ ${#confs[@]} -eq 1 ] ||
    fail "the README's Direwolf section must hold one block with an AGWPORT line and ACHANNELS 1"
  adevice=$(cat "$readme"/direwolf/[0-9]*.text | grep -x 'ADEVICE [^ ]* null' | grep -v stdin | head -n 1)
  [ -n "$adevice" ] || fail "the README's Direwolf section has no ADEVICE line for no sound card"
  sed "s/^ADEVICE .*/$adevice/" "${confs[0]}" >"$dir/direwolf.conf"
  markdown_blocks README.md "Beacons from systemd" "$readme/systemd"
  cat "$readme"/systemd/[0-9]*.console | sed -n 's/^# //p' >"$dir/readme-commands"
  [ -s "$dir/readme-commands" ] || fail "the README's \"Beacons from systemd\" has no root command"
  markdown_blocks README.md Examples "$readme/examples"
  grep -lx '#!/bin/sh' "$readme"/examples/[0-9]*.sh | head -n 1 | xargs -r cat >"$dir/tavrin-beacon"
  cat "$readme"/examples/[0-9]*.crontab >"$dir/crontab" 2>/dev/null
  if ! grep -q flock "$dir/tavrin-beacon" || ! grep -q 'logger -t tavrin-beacon' "$dir/crontab"; then
    fail "the README's Examples lack the cron recipe (a #!/bin/sh script and a crontab block)"
  fi
}

# older_package DIR: DIR/tavrin_0.0.0-0_ARCH.deb, an older package as far as
# the lock goes, which the setup upgrades: the group's sysusers.d entry and
# the tmpfiles.d entry of the packages before the lock had a directory of
# its own, applied at install as debhelper's scripts do.
older_package() {
  local root=$1/root
  mkdir -p "$root/DEBIAN" "$root/usr/lib/sysusers.d" "$root/usr/lib/tmpfiles.d"
  printf 'Package: tavrin\nVersion: 0.0.0-0\nArchitecture: %s\nMaintainer: T <t@example.org>\nDescription: t\n' \
    "$(dpkg --print-architecture)" >"$root/DEBIAN/control"
  # shellcheck disable=SC2016 # the script's own $1
  printf '#!/bin/sh\nset -e\n[ "$1" != configure ] || { systemd-sysusers tavrin.conf; systemd-tmpfiles --create tavrin.conf; }\n' \
    >"$root/DEBIAN/postinst"
  chmod 755 "$root/DEBIAN/postinst"
  echo 'g tavrin -' >"$root/usr/lib/sysusers.d/tavrin.conf"
  echo 'f /run/lock/tavrin.lock 0660 root tavrin -' >"$root/usr/lib/tmpfiles.d/tavrin.conf"
  dpkg-deb --root-owner-group --build "$root" "$1/tavrin_0.0.0-0_$(dpkg --print-architecture).deb" >/dev/null &&
    rm -rf "${root:?}"
}

# check_release RELEASE: the three boots, each with a job of the guest
# script, the README's files and the package; the output in
# build/vm/run-RELEASE/STEP/out/ (with RUN_SUFFIX).
check_release() {
  local release=$1 dir=$VM_BUILD/run-$1$RUN_SUFFIX step bound status=0 begin=$SECONDS
  rm -rf "${dir:?}" && mkdir -p "$dir/common" || return 1
  readme_files "$dir/common"
  cp "$deb" checks/vm/guest/lib.sh "$dir/common/"
  older_package "$dir/common/old" || return 1
  [ "${TAVRIN_VM_WITHOUT_TMPFILES:-}" != 1 ] || : >"$dir/common/without-tmpfiles"
  # shellcheck disable=SC2046 # a list of names
  debian_image "$release" $(image_packages "$release") || return 1
  vm_overlay "$DEBIAN_IMAGE/image.qcow2" "$dir/overlay.qcow2" || return 1
  for step in setup:300 beacons:1100 race:600; do
    bound=${step#*:} step=${step%:*}
    mkdir -p "$dir/$step"
    cp -r "$dir/common" "$dir/$step/job"
    cp "checks/vm/guest/$step.sh" "$dir/$step/job/"
    printf '#!/bin/sh\nexec bash ./%s.sh\n' "$step" >"$dir/$step/job/run"
    chmod +x "$dir/$step/job/run"
    debian_qemu "$dir/overlay.qcow2" "$dir/$step/job.raw"
    vm_run_job "vm-check: $release: $step" "$bound" "$dir/$step/job" "$dir/$step/out" "$dir/$step/job.raw" \
      "${DEBIAN_QEMU[@]}"
    status=$?
    [ ! -f "$dir/$step/out/output" ] || sed "s/^/vm-check: $release: $step: /" "$dir/$step/out/output"
    [ "$status" -eq 0 ] || break
  done
  local oks fails
  oks=$(cat "$dir"/*/out/output 2>/dev/null | grep -c '^ok: ')
  fails=$(cat "$dir"/*/out/output 2>/dev/null | grep -c '^FAIL: ')
  if [ "$status" -eq 0 ]; then
    echo "vm-check: $release: passed: $oks checks, in $(took "$begin") under $DEBIAN_ACCEL"
  else
    echo "vm-check: $release: FAILED at the $step boot: $fails of $((oks + fails)) checks failed, in $(took "$begin") under $DEBIAN_ACCEL (console: $dir/$step/out/console.log)"
  fi
  return "$status"
}

echo "vm-check: the package: packaging/release.sh package (log $LOGS/vm-check-package.log)"
quietly "$LOGS/vm-check-package.log" packaging/release.sh package || exit 1
deb=$PWD/dist/$(basename "$(project_deb "$(dpkg --print-architecture)")")

# The images first, at once, then the probe of KVM on the first.
for release in "${releases[@]}"; do
  (
    begin=$SECONDS
    mkdir -p "$VM_BUILD"
    # shellcheck disable=SC2046 # a list of names
    debian_image "$release" $(image_packages "$release") >"$VM_BUILD/image-$release.log" 2>&1 ||
      { cat "$VM_BUILD/image-$release.log"; exit 1; }
    if [ "$VM_IMAGE_BUILT" = yes ]; then
      echo "vm-check: $release: image built in $(took "$begin") ($DEBIAN_IMAGE)"
    else
      echo "vm-check: $release: image from the cache ($DEBIAN_IMAGE)"
    fi
  ) &
done
images_failed=0
for release in "${releases[@]}"; do wait -n || images_failed=1; done
[ "$images_failed" -eq 0 ] || fail "an image could not be built"
# shellcheck disable=SC2046 # a list of names
debian_image "${releases[0]}" $(image_packages "${releases[0]}")
debian_accel
export DEBIAN_ACCEL
[ "${TAVRIN_VM_WITHOUT_TMPFILES:-}" != 1 ] ||
  echo "vm-check: with the package's tmpfiles.d entry removed after the install"

for release in "${releases[@]}"; do
  check_release "$release" >"$VM_BUILD/check-$release$RUN_SUFFIX.log" 2>&1 &
done
failed=()
for release in "${releases[@]}"; do
  wait -n || true
done
for release in "${releases[@]}"; do
  cat "$VM_BUILD/check-$release$RUN_SUFFIX.log"
  tail -n 1 "$VM_BUILD/check-$release$RUN_SUFFIX.log" | grep -q "^vm-check: $release: passed" || failed+=("$release")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "vm-check: FAILED for ${failed[*]}, in $(took "$start")"
  exit 1
fi
echo "vm-check: passed for ${releases[*]}, in $(took "$start")"
