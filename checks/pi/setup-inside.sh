#!/bin/bash
# SPDX-License-Identifier: MIT
# Run as PID 1 inside the emulated Pi (init= of the kernel's command line),
# once, when build_pi_image (checks/pi/lib.sh) makes the image: debootstrap's
# second stage, which this machine cannot run under qemu-user without
# binfmt_misc, then the settings of a test system, then a reboot, on which
# qemu (-no-reboot) ends.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C
mountpoint -q /proc || mount -t proc proc /proc

# finish MESSAGE: the root synced and read-only, then a reboot at once
# (reboot(2), as no init runs to ask), which ends qemu.
finish() {
  # debootstrap unmounts the /proc it found.
  mountpoint -q /proc || mount -t proc proc /proc
  sync
  mount -o remount,ro / 2>/dev/null
  echo "pi-image: $1"
  reboot --force --force
  sleep 60
}

echo "pi-image: debootstrap --second-stage, $(date -u +%H:%M:%S)"
/debootstrap/debootstrap --second-stage || {
  tail -n 40 /debootstrap/debootstrap.log 2>/dev/null
  finish "second stage FAILED"
}
echo "pi-image: second stage done, $(date -u +%H:%M:%S)"

echo pi-zero >/etc/hostname
printf '127.0.0.1\tlocalhost\n127.0.1.1\tpi-zero\n::1\tlocalhost ip6-localhost ip6-loopback\n' >/etc/hosts
printf '/dev/mmcblk0\t/\text4\tdefaults\t0\t1\n' >/etc/fstab
# The same machine id every boot of the image; an empty one would make each
# boot a first boot.
rm -f /etc/machine-id && systemd-machine-id-setup
# No time spent on what a test run does not need, and the serial console
# left to the kernel and the job (tools/vm/vm-job): no login prompt on it.
systemctl mask apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer e2scrub_reap.service \
  fstrim.timer systemd-timesyncd.service serial-getty@ttyAMA0.service 2>/dev/null
apt-get clean
rm -rf /var/lib/apt/lists/* /debootstrap /setup-inside
finish "image ready"
