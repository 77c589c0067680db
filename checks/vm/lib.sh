# SPDX-License-Identifier: MIT
# A Debian amd64 system booted under qemu-system-x86_64 with
# tools/vm/driver.sh: its image, and the command that boots it. Source it
# from the top of the source tree, after tools/build-lib.sh.
#
#   debian_image RELEASE PACKAGES...   the image of RELEASE (bookworm,
#       trixie) with PACKAGES installed, built with debootstrap once and
#       kept in build/vm/RELEASE/ (DEBIAN_IMAGE names its directory); the
#       packages debootstrap fetches are kept in build/vm/cache/
#   debian_accel                       sets DEBIAN_ACCEL to kvm or tcg
#   debian_qemu OVERLAY JOB_DISK       sets DEBIAN_QEMU, the qemu command
#       that boots DEBIAN_IMAGE's kernel on OVERLAY, with JOB_DISK as the
#       job disk (/dev/vdb)

source tools/vm/driver.sh

VM_BUILD=$PWD/build/vm
# The packages of every image: a kernel, systemd as init, the job runner's
# tar. The root file system is ext4 on /dev/vda, which the initramfs mounts.
DEBIAN_BASE_PACKAGES=("linux-image-$(dpkg --print-architecture)" initramfs-tools systemd-sysv udev procps tar)

# build_debian_image DIR RELEASE PACKAGES...: DIR/image.qcow2 (the root file
# system, ext4, no partition table), DIR/vmlinuz and DIR/initrd.img.
build_debian_image() {
  local dir=$1 release=$2 mirror packages
  shift 2
  packages=$(IFS=,; echo "$*")
  mirror=$(debian_mirror "$release") || { echo "vm: no Debian mirror in /etc/apt/sources.list*" >&2; return 1; }
  mkdir -p "$VM_BUILD/cache/$release"
  echo "vm: debootstrap --variant=minbase --include=$packages $release (log $dir/debootstrap.log)" >&2
  quietly "$dir/debootstrap.log" debootstrap --variant=minbase --include="$packages" \
    --cache-dir="$VM_BUILD/cache/$release" "$release" "$dir/root" "$mirror" || return 1
  echo vm >"$dir/root/etc/hostname"
  printf '127.0.1.1\tvm\n' >>"$dir/root/etc/hosts"
  printf '/dev/vda / ext4 defaults 0 1\n' >"$dir/root/etc/fstab"
  # No network device, so no resolver; apt installs the files it is given.
  rm -f "$dir/root/etc/resolv.conf"
  chroot "$dir/root" apt-get clean
  vm_install_runner "$dir/root" || return 1
  if ! cp "$dir/root/boot/vmlinuz-"* "$dir/vmlinuz" || ! cp "$dir/root/boot/initrd.img-"* "$dir/initrd.img"; then
    echo "vm: the root has no kernel or initrd in /boot" >&2
    return 1
  fi
  quietly "$dir/mkfs.log" mkfs.ext4 -q -F -L root -d "$dir/root" "$dir/root.raw" 4G || return 1
  qemu-img convert -O qcow2 "$dir/root.raw" "$dir/image.qcow2" && rm -rf "${dir:?}/root.raw" "${dir:?}/root"
}

debian_image() {
  local release=$1 key
  shift
  DEBIAN_IMAGE=$VM_BUILD/$release
  key="$release $* $({ declare -f build_debian_image; cat tools/vm/vm-job tools/vm/vm-job.service; } | sha256sum)"
  vm_cached_image "$DEBIAN_IMAGE" "$key" build_debian_image "$release" "${DEBIAN_BASE_PACKAGES[@]}" "$@"
}

# debian_qemu OVERLAY JOB_DISK [ACCEL]
debian_qemu() {
  local accel=${3:-$DEBIAN_ACCEL} cpu
  if [ "$accel" = kvm ]; then cpu=host; else cpu=max accel=tcg,thread=multi; fi
  DEBIAN_QEMU=(qemu-system-x86_64 -machine q35 -accel "$accel" -cpu "$cpu" -smp 2 -m 1024
    -kernel "$DEBIAN_IMAGE/vmlinuz" -initrd "$DEBIAN_IMAGE/initrd.img"
    -append "root=/dev/vda rw console=ttyS0,115200 panic=5 vm.job=/dev/vdb vm.console=ttyS0"
    -drive "file=$1,if=virtio,format=qcow2" -drive "file=$2,if=virtio,format=raw")
}

# The probe: a boot with KVM that must run a job that does nothing within
# 45 s (a boot under KVM that works takes seconds).
debian_kvm_probe() {
  local probe=$VM_BUILD/kvm-probe
  rm -rf "${probe:?}" && mkdir -p "$probe/job" || return 1
  printf '#!/bin/sh\necho kvm works\n' >"$probe/job/run" && chmod +x "$probe/job/run"
  vm_overlay "$DEBIAN_IMAGE/image.qcow2" "$probe/overlay.qcow2" || return 1
  debian_qemu "$probe/overlay.qcow2" "$probe/job.raw" kvm
  vm_run_job "KVM probe" 45 "$probe/job" "$probe/out" "$probe/job.raw" "${DEBIAN_QEMU[@]}" >&2
}

debian_accel() {
  if vm_kvm_usable "$VM_BUILD/kvm-probe.result" debian_kvm_probe "$(cat "$DEBIAN_IMAGE/.vm-image-done")"; then
    DEBIAN_ACCEL=kvm
  else
    DEBIAN_ACCEL=tcg
  fi
}
