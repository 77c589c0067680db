# SPDX-License-Identifier: MIT
# A Raspberry Pi Zero (ARMv6) running Debian 12 armel, booted whole under
# qemu-system-arm -M raspi0 with tools/vm/driver.sh: its image, and the
# command that boots it. Source it from the top of the source tree, after
# tools/build-lib.sh.
#
#   pi_image DIR          the image in DIR, made once (tools/vm's cache):
#       DIR/sd.img (the root, ext4 on the SD card's whole disk), DIR/vmlinuz
#       (Debian's rpi kernel), DIR/pi-zero.dtb (its Pi Zero device tree,
#       changed: see build_pi_image) and DIR/initrd.img (busybox)
#   pi_qemu DIR SD WORD...  sets PI_QEMU, the qemu command that boots DIR's
#       kernel on SD (a file, raw or qcow2) with WORD... added to the
#       kernel's command line
#
# Debian 12 armel's kernels are the marvell and rpi flavours, so the machine
# is qemu's raspi0. debootstrap's second stage runs inside the emulated Pi
# (init= checks/pi/setup-inside.sh): this machine runs armel programs
# through qemu-user only when asked, without binfmt_misc, so every program
# the second stage started here would fail with "Exec format error".
# Needs root, debootstrap, apt-get, qemu-system-arm, qemu-img,
# device-tree-compiler (fdtput), kmod (depmod), cpio and e2fsprogs.

source tools/vm/driver.sh

PI_RELEASE=bookworm
# The Pi Zero is the oldest board of cmake/boards.txt's row arm, and its
# Debian is that row's architecture.
PI_ARCH=$(board arm arch)
# The SD card's size must be a power of two for qemu; the file is sparse.
PI_SD_SIZE=2G

# The guest's clock counts the instructions it runs (1 GHz, as the Pi
# Zero's) and jumps over the time it is idle: with the host's clock instead,
# a busy host once stalled the SD card's driver long enough for its
# timeouts ("soft lockup" in bcm2835_dma_issue_pending, "timeout waiting
# for hardware interrupt", then a NULL pointer oops in bcm2835_finish_data).
pi_qemu() {
  local dir=$1 sd=$2 format=raw
  shift 2
  [[ $sd != *.qcow2 ]] || format=qcow2
  PI_QEMU=(qemu-system-arm -M raspi0 -icount "shift=0,sleep=off" -kernel "$dir/vmlinuz" -dtb "$dir/pi-zero.dtb"
    -initrd "$dir/initrd.img" -drive "file=$sd,if=sd,format=$format"
    -append "console=ttyAMA0 earlycon=pl011,0x20201000 root=/dev/mmcblk0 panic=1 $*")
}

# What the image is made from: the files that go in, and how.
pi_image_key() {
  cat checks/pi/lib.sh checks/pi/setup-inside.sh checks/pi/initramfs-init tools/vm/vm-job \
    tools/vm/vm-job.service | sha256sum | cut -d ' ' -f 1
}
pi_image() {
  vm_cached_image "$1" "$PI_RELEASE $(pi_image_key)" build_pi_image
}

build_pi_image() {
  local dir=$1 mirror work=$1/work
  local root=$work/root apt=$work/apt
  mirror=$(debian_mirror "$PI_RELEASE") || { echo "pi-image: no Debian mirror in /etc/apt/sources.list*" >&2; return 1; }

  # apt-get of armel alone, with lists of its own, to fetch the kernel and
  # busybox without touching this machine's dpkg.
  mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/etc/apt.conf.d" \
    "$apt/state/lists/partial" "$apt/cache/archives/partial" "$work/debs"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $PI_RELEASE main" \
    >"$apt/etc/sources.list"
  local options=(-o "Dir::Etc=$(realpath "$apt")/etc" -o "Dir::State=$(realpath "$apt")/state"
    -o Dir::State::status=/dev/null -o "Dir::Cache=$(realpath "$apt")/cache"
    -o "APT::Architecture=$PI_ARCH" -o "APT::Architectures::=$PI_ARCH" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root)
  echo "pi-image: the rpi kernel and busybox-static of $PI_ARCH (log $work/apt.log)"
  quietly "$work/apt.log" apt-get "${options[@]}" update || return 1
  local kernel_package kernel_version
  kernel_package=$(apt-cache "${options[@]}" depends linux-image-rpi | awk '$1 == "Depends:" { print $2; exit }')
  kernel_version=${kernel_package#linux-image-}
  (cd "$work/debs" && apt-get "${options[@]}" download "$kernel_package" busybox-static) \
    >>"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; return 1; }
  mkdir -p "$work/kernel" "$work/busybox"
  dpkg-deb -x "$work/debs/${kernel_package}_"*.deb "$work/kernel" &&
    dpkg-deb -x "$work/debs/busybox-static_"*.deb "$work/busybox" &&
    depmod -b "$(realpath "$work/kernel")" -F "$work/kernel/boot/System.map-$kernel_version" "$kernel_version" &&
    cp "$work/kernel/boot/vmlinuz-$kernel_version" "$dir/vmlinuz" || return 1

  # The Pi Zero's device tree without the power management's "ASB"
  # registers, which qemu 7.2 does not emulate: the kernel's bcm2835 power
  # driver reads them and panics in bcm2835_power_probe. Without them that
  # driver is not started.
  local dtb=$dir/pi-zero.dtb watchdog=/soc/watchdog@7e100000 reg
  cp "$work/kernel/usr/lib/linux-image-$kernel_version/bcm2835-rpi-zero.dtb" "$dtb" || return 1
  read -r -a reg < <(fdtget -t x "$dtb" "$watchdog" reg)
  fdtput -t x "$dtb" "$watchdog" reg "${reg[0]}" "${reg[1]}" &&
    fdtput -t s "$dtb" "$watchdog" reg-names pm || return 1

  # The initramfs: busybox, and ext4 with the modules it needs, in the
  # order modprobe would load them (checks/pi/initramfs-init).
  local initramfs=$work/initramfs module
  mkdir -p "$initramfs/bin" "$initramfs/proc" "$initramfs/sys" "$initramfs/dev" "$initramfs/root" \
    "$initramfs/lib/modules"
  cp "$work/busybox/bin/busybox" "$initramfs/bin/" && ln -s busybox "$initramfs/bin/sh" &&
    install -m 755 checks/pi/initramfs-init "$initramfs/init" || return 1
  while read -r module; do
    cp "$module" "$initramfs/lib/modules/" && basename "$module" >>"$initramfs/modules" || return 1
  done < <(modprobe -d "$(realpath "$work/kernel")" -S "$kernel_version" --show-depends \
    ext4 crc32c_generic | awk '$1 == "insmod" && !seen[$2]++ { print $2 }')
  (cd "$initramfs" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -9 -n) >"$dir/initrd.img"

  # The root: debootstrap's first stage here, with systemd as init (and
  # kmod, for its kmod-static-nodes.service) and Direwolf, the kernel's
  # modules, the job runner and the second stage's script.
  echo "pi-image: debootstrap --foreign --arch=$PI_ARCH $PI_RELEASE (log $work/debootstrap.log)"
  quietly "$work/debootstrap.log" debootstrap --foreign "--arch=$PI_ARCH" --variant=minbase \
    --include=systemd-sysv,udev,kmod,direwolf "$PI_RELEASE" "$root" "$mirror" || return 1
  # The first stage leaves /proc a link to the host's, for a chroot.
  if [ -L "$root/proc" ]; then rm "$root/proc" && mkdir "$root/proc"; fi
  mkdir -p "$root/lib/modules" &&
    cp -a "$work/kernel/lib/modules/$kernel_version" "$root/lib/modules/" &&
    install -m 755 checks/pi/setup-inside.sh "$root/setup-inside" &&
    vm_install_runner "$root" || return 1
  # The job disk is a USB stick, which the kernel may find after the boot
  # has reached multi-user.target: the job waits for it.
  mkdir -p "$root/etc/systemd/system/vm-job.service.d" &&
    printf '[Unit]\nWants=dev-sda.device\nAfter=dev-sda.device\n' \
      >"$root/etc/systemd/system/vm-job.service.d/usb-job-disk.conf" || return 1
  truncate -s "$PI_SD_SIZE" "$dir/sd.img"
  quietly "$work/mkfs.log" mkfs.ext4 -q -F -L pi-root -d "$root" "$dir/sd.img" || return 1

  # The second stage, inside the Pi.
  local console=$work/second-stage.log start=$SECONDS
  echo "pi-image: debootstrap --second-stage inside the emulated Pi (console: $console)"
  pi_qemu "$dir" "$dir/sd.img" init=/setup-inside
  vm_boot "$console" 3600 "${PI_QEMU[@]}"
  if ! grep -q '^pi-image: image ready' "$console"; then
    tail -n 40 "$console" >&2
    echo "pi-image: the second stage failed (console: $console)" >&2
    return 1
  fi
  echo "pi-image: the second stage took $((SECONDS - start)) s inside the Pi"
  rm -rf "${work:?}"
}
