#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/pi/image.sh DIR: a Raspberry Pi Zero (ARMv6) running Debian 12 armel,
# for qemu-system-arm -M raspi0, in DIR: sd.img (the root, ext4 on the SD
# card's whole disk), Debian's rpi kernel (vmlinuz), its Pi Zero device tree
# (pi-zero.dtb, see below) and a busybox initramfs (initrd.img). Made once:
# DIR/key names the files it was made from, and while they are unchanged the
# image in DIR is kept. Needs root, debootstrap, apt-get, qemu-system-arm,
# device-tree-compiler (fdtput), kmod (depmod), cpio and e2fsprogs.
#
# Debian 12 armel's kernels are the marvell and rpi flavours, so the machine
# is qemu's raspi0. debootstrap's second stage runs inside the emulated Pi
# (init= tests/pi/setup-inside.sh): this machine runs armel programs
# through qemu-user only when asked, without binfmt_misc, so every program
# the second stage starts would fail with "Exec format error".
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-lib.sh

dir=${1:?usage: tests/pi/image.sh DIR}
release=bookworm
# The SD card's size must be a power of two for qemu; the file is sparse.
sd_size=2G

# The Debian mirror apt-get uses here for RELEASE's main component.
debian_mirror() {
  {
    sed -E 's/\[[^]]*\] *//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v suite="$1" '$1 == "deb" && $3 == suite { print $2 }'
    awk -v suite="$1" '/^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) print uri }' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null
  } | head -n 1 | grep .
}

# What the image is made from: this script and the files it puts in.
key() {
  sha256sum tests/pi/image.sh tests/pi/setup-inside.sh tests/pi/initramfs-init \
    tests/pi/runner.sh tests/pi/pi-runner.service | sha256sum | cut -d ' ' -f 1
}
if [ -f "$dir/key" ] && [ "$(cat "$dir/key")" = "$(key)" ]; then
  echo "pi-image: $dir is up to date"
  exit 0
fi

mirror=$(debian_mirror "$release") || { echo "pi-image: no Debian mirror in /etc/apt/sources.list*" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
work=$dir/work
root=$work/root

# apt-get of armel alone, with its own lists, to fetch the kernel and busybox
# without touching this machine's dpkg.
apt=$work/apt
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/etc/apt.conf.d" \
  "$apt/state/lists/partial" "$apt/cache/archives/partial" "$work/debs"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $release main" \
  >"$apt/etc/sources.list"
apt_options=(-o "Dir::Etc=$PWD/$apt/etc" -o "Dir::State=$PWD/$apt/state" -o Dir::State::status=/dev/null
  -o "Dir::Cache=$PWD/$apt/cache" -o APT::Architecture=armel -o APT::Architectures::=armel
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
echo "pi-image: the rpi kernel and busybox-static of armel (log $work/apt.log)"
quietly "$work/apt.log" apt-get "${apt_options[@]}" update
kernel_package=$(apt-cache "${apt_options[@]}" depends linux-image-rpi | awk '$1 == "Depends:" { print $2; exit }')
(cd "$work/debs" && quietly "$PWD/../apt-download.log" apt-get "${apt_options[@]}" download "$kernel_package" busybox-static)
kernel_version=${kernel_package#linux-image-}
mkdir -p "$work/kernel" "$work/busybox"
dpkg-deb -x "$work/debs/${kernel_package}_"*.deb "$work/kernel"
dpkg-deb -x "$work/debs/busybox-static_"*.deb "$work/busybox"
depmod -b "$PWD/$work/kernel" -F "$work/kernel/boot/System.map-$kernel_version" "$kernel_version"
cp "$work/kernel/boot/vmlinuz-$kernel_version" "$dir/vmlinuz"

# The Pi Zero's device tree without the power management's "ASB" registers,
# which qemu does not emulate: the kernel's bcm2835 power driver reads them
# and panics in bcm2835_power_probe. Without them the driver is not started.
cp "$work/kernel/usr/lib/linux-image-$kernel_version/bcm2835-rpi-zero.dtb" "$dir/pi-zero.dtb"
watchdog=/soc/watchdog@7e100000
read -r -a pm_reg < <(fdtget -t x "$dir/pi-zero.dtb" "$watchdog" reg)
fdtput -t x "$dir/pi-zero.dtb" "$watchdog" reg "${pm_reg[0]}" "${pm_reg[1]}"
fdtput -t s "$dir/pi-zero.dtb" "$watchdog" reg-names pm

# The initramfs: busybox, ext4 and the SD host driver with the modules they
# need, in the order modprobe would load them.
initramfs=$work/initramfs
mkdir -p "$initramfs/bin" "$initramfs/proc" "$initramfs/sys" "$initramfs/dev" "$initramfs/root" \
  "$initramfs/lib/modules"
cp "$work/busybox/bin/busybox" "$initramfs/bin/"
ln -s busybox "$initramfs/bin/sh"
install -m 755 tests/pi/initramfs-init "$initramfs/init"
modprobe -d "$PWD/$work/kernel" -S "$kernel_version" --show-depends ext4 crc32c_generic sdhci-iproc |
  awk '$1 == "insmod" { print $2 }' | awk '!seen[$0]++' | while read -r module; do
  cp "$module" "$initramfs/lib/modules/"
  basename "$module" >>"$initramfs/modules"
done
(cd "$initramfs" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -9 -n) >"$dir/initrd.img"

# The root: debootstrap's first stage here, with systemd as init, the
# kernel's modules, and what the second stage and a test run need.
echo "pi-image: debootstrap --foreign --arch=armel $release (log $work/debootstrap.log)"
quietly "$work/debootstrap.log" debootstrap --foreign --arch=armel --variant=minbase \
  --include=systemd-sysv,udev "$release" "$root" "$mirror"
mkdir -p "$root/lib/modules"
cp -a "$work/kernel/lib/modules/$kernel_version" "$root/lib/modules/"
install -m 755 tests/pi/setup-inside.sh "$root/setup-inside"
install -D -m 755 tests/pi/runner.sh "$root/usr/local/sbin/pi-runner"
install -D -m 644 tests/pi/pi-runner.service "$root/etc/systemd/system/pi-runner.service"
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -s /etc/systemd/system/pi-runner.service "$root/etc/systemd/system/multi-user.target.wants/"
# The console is the job's: no login prompt on it.
ln -s /dev/null "$root/etc/systemd/system/serial-getty@ttyAMA0.service"
truncate -s "$sd_size" "$dir/sd.img"
quietly "$work/mkfs.log" mkfs.ext4 -q -F -L pi-root -d "$root" "$dir/sd.img"

# The second stage, inside the Pi.
echo "pi-image: debootstrap --second-stage inside the emulated Pi (console: $work/second-stage.log)"
start=$(date +%s)
timeout 3600 qemu-system-arm -M raspi0 -kernel "$dir/vmlinuz" -dtb "$dir/pi-zero.dtb" \
  -initrd "$dir/initrd.img" -drive "file=$dir/sd.img,if=sd,format=raw" \
  -append "console=ttyAMA0 earlycon=pl011,0x20201000 root=/dev/mmcblk0 init=/setup-inside" \
  -nic none -display none -serial "file:$work/second-stage.log" -monitor none -no-reboot ||
  { tail -n 40 "$work/second-stage.log" >&2; echo "pi-image: qemu failed" >&2; exit 1; }
grep -q '^pi-image: image ready' "$work/second-stage.log" ||
  { tail -n 40 "$work/second-stage.log" >&2; echo "pi-image: the second stage failed" >&2; exit 1; }
echo "pi-image: made in $(($(date +%s) - start)) s inside the Pi"
rm -rf "$work"
key >"$dir/key"
