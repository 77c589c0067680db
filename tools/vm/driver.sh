# SPDX-License-Identifier: MIT
# Runs a job on a booted virtual machine under QEMU: a whole system (kernel,
# init, package manager) rather than a program under qemu-user. Source it
# (bash); the caller gives the machine: its image, and the qemu command line
# that boots it. The driver gives what every machine needs:
#
#   vm_cached_image DIR KEY BUILD_FUNCTION [ARGS...]
#       The image cache. Runs BUILD_FUNCTION DIR ARGS... in an empty DIR
#       unless DIR holds a finished build made for the same KEY (any text
#       that names what the image is made of: a hash of the script that
#       builds it, the release...). An interrupted or failed build is never
#       reused. What the build leaves in DIR (an image, a kernel, an
#       initrd) is the caller's. Sets VM_IMAGE_BUILT to yes when it built
#       the image, to no when it found it in the cache.
#   vm_overlay BASE OVERLAY
#       A throw-away qcow2 OVERLAY over the image BASE (qcow2 or raw, left
#       untouched), for one run: each run starts from the image as built.
#       Boots that follow one another (a reboot) reuse the same OVERLAY.
#   vm_install_runner ROOT
#       Puts the job runner in the root file system ROOT before the image
#       is made of it: a systemd unit, vm-job.service, that at each boot
#       whose kernel command line has vm.job=DEVICE (the job disk, as the
#       guest names it, such as /dev/vdb or /dev/sda) reads the job from
#       DEVICE, runs it, writes its results back to DEVICE and powers off.
#       vm.console=DEVICE (default /dev/console) gets a copy of the job's
#       output as it runs, for the console log. The job is a directory
#       with an executable "run", run as root in a copy of that directory
#       with no standard input; its output and exit status come back, and
#       whatever it writes to $VM_OUT (a directory) comes back too.
#   vm_job_disk JOB_DIR DISK [SIZE_MIB]
#       Makes DISK, a raw disk image (default 64 MiB) holding the job
#       JOB_DIR, to attach to the machine as its job disk, in the way the
#       machine attaches disks (virtio, USB storage, an SD card...).
#   vm_boot CONSOLE_LOG SECONDS QEMU_COMMAND...
#       Boots: runs QEMU_COMMAND (the machine's qemu-system-* command line:
#       machine, processor, memory, disks, kernel and its command line) with
#       no network device, no display, no reboot (a reboot or a panic with
#       panic=N ends qemu) and the first serial port written to CONSOLE_LOG,
#       for at most SECONDS. Returns qemu's status, 124 when the time ran
#       out (qemu is then killed).
#   vm_job_results DISK OUT_DIR
#       After vm_boot: the job's results from DISK into OUT_DIR:
#       OUT_DIR/output (its standard output and error), OUT_DIR/status (its
#       exit status, one line) and OUT_DIR/files/ (what it wrote to
#       $VM_OUT). Fails, saying so, when the job did not finish (the disk
#       still holds the job, not its results).
#   vm_run_job NAME SECONDS JOB_DIR OUT_DIR DISK QEMU_COMMAND...
#       The three above in one: vm_job_disk JOB_DIR DISK, vm_boot with the
#       console log OUT_DIR/console.log, then vm_job_results. The caller's
#       QEMU_COMMAND attaches DISK. Prints one line: "NAME: job status N,
#       T s" or why there is none; returns the job's status (or 125 when
#       the job gave none).
#   vm_kvm_usable STAMP PROBE_FUNCTION [ARGS...]
#       Whether hardware acceleration works for this machine: /dev/kvm is
#       there for this user to open, and PROBE_FUNCTION ARGS... (a short, bounded boot of
#       the caller's image with KVM, returning 0 once the guest ran a job)
#       succeeds. A /dev/kvm that opens does not mean that a guest kernel
#       boots under it: a paravirtual one (a VM inside a VM) may hang it.
#       The answer is kept in STAMP, for the same host kernel, qemu and
#       image (the STAMP's directory is the cache), so the probe runs once.
#       VM_ACCEL=kvm or VM_ACCEL=tcg in the environment decides instead.
#       Prints why it chose what it chose to standard error.
#
# Needs qemu-system-* for the machine, qemu-img (qemu-utils) and tar.

VM_DRIVER_DIR=$(dirname "${BASH_SOURCE[0]}")

vm_cached_image() {
  local dir=$1 key=$2 build=$3
  shift 3
  # shellcheck disable=SC2034 # for the caller
  VM_IMAGE_BUILT=no
  if [ -f "$dir/.vm-image-done" ] && [ "$(cat "$dir/.vm-image-done")" = "$key" ]; then
    return 0
  fi
  # shellcheck disable=SC2034 # for the caller
  VM_IMAGE_BUILT=yes
  rm -rf "${dir:?}"
  mkdir -p "$dir" || return 1
  "$build" "$dir" "$@" || { echo "vm: the image build in $dir failed" >&2; return 1; }
  printf '%s\n' "$key" >"$dir/.vm-image-done"
}

vm_overlay() {
  local base=$1 overlay=$2 format
  format=$(qemu-img info --output=json "$base" | sed -n 's/^ *"format": "\([a-z0-9]*\)".*/\1/p' | head -n 1)
  [ -n "$format" ] || { echo "vm: cannot read the format of $base" >&2; return 1; }
  rm -f "$overlay"
  qemu-img create -q -f qcow2 -b "$(realpath "$base")" -F "$format" "$overlay"
}

vm_install_runner() {
  local root=$1
  install -D -m 755 "$VM_DRIVER_DIR/vm-job" "$root/usr/local/sbin/vm-job" &&
    install -D -m 644 "$VM_DRIVER_DIR/vm-job.service" "$root/etc/systemd/system/vm-job.service" &&
    mkdir -p "$root/etc/systemd/system/multi-user.target.wants" &&
    ln -sf ../vm-job.service "$root/etc/systemd/system/multi-user.target.wants/vm-job.service"
}

vm_job_disk() {
  local job=$1 disk=$2 size=${3:-64}
  [ -x "$job/run" ] || { echo "vm: $job/run is not an executable" >&2; return 1; }
  rm -f "$disk"
  # A tar archive from the first byte: the guest reads it with tar -x from
  # the device, which stops at the archive's end.
  tar -c -C "$job" -f - . | dd of="$disk" conv=notrunc status=none || return 1
  [ "$(stat -c %s "$disk")" -le $((size * 1048576)) ] ||
    { echo "vm: the job $job does not fit in $size MiB" >&2; return 1; }
  truncate -s "${size}M" "$disk"
}

vm_boot() {
  local log=$1 seconds=$2
  shift 2
  rm -f "$log"
  timeout --kill-after=10 "$seconds" "$@" -nic none -display none -monitor none -no-reboot \
    -serial "file:$log" </dev/null
}

vm_job_results() {
  local disk=$1 out=$2
  rm -rf "${out:?}/files" "${out:?}/output" "${out:?}/status"
  mkdir -p "$out/results"
  tar -x -f "$disk" -C "$out/results" 2>/dev/null
  if [ ! -f "$out/results/vm-job-results" ]; then
    rm -rf "${out:?}/results"
    echo "vm: the job did not finish: $disk holds no results" >&2
    return 1
  fi
  mv "$out/results/output" "$out/results/status" "$out/" &&
    mv "$out/results/files" "$out/files" && rm -rf "${out:?}/results"
}

vm_run_job() {
  local name=$1 seconds=$2 job=$3 out=$4 disk=$5 start=$SECONDS status=0
  shift 5
  mkdir -p "$out"
  vm_job_disk "$job" "$disk" || return 125
  vm_boot "$out/console.log" "$seconds" "$@" || status=$?
  local took=$((SECONDS - start))
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$name: the machine was still running after $seconds s and was stopped (console: $out/console.log)"
    return 125
  fi
  if ! vm_job_results "$disk" "$out" 2>/dev/null; then
    echo "$name: the job gave no result (qemu status $status, $took s; console: $out/console.log)"
    return 125
  fi
  echo "$name: job status $(cat "$out/status"), $took s"
  return "$(cat "$out/status")"
}

vm_kvm_usable() {
  local stamp=$1 probe=$2
  shift 2
  case ${VM_ACCEL:-} in
    kvm) echo "vm: KVM, as VM_ACCEL says" >&2; return 0 ;;
    tcg) echo "vm: TCG (software emulation), as VM_ACCEL says" >&2; return 1 ;;
  esac
  if ! [ -c /dev/kvm ] || ! [ -r /dev/kvm ] || ! [ -w /dev/kvm ]; then
    echo "vm: TCG (software emulation): no /dev/kvm that this user can open" >&2
    return 1
  fi
  local key
  key="$(uname -r) $(qemu-img --version | head -n 1) $*"
  if [ -f "$stamp" ] && [ "$(sed -n 2p "$stamp")" = "$key" ]; then
    :
  elif "$probe" "$@"; then
    printf 'kvm\n%s\n' "$key" >"$stamp"
  else
    printf 'tcg\n%s\n' "$key" >"$stamp"
  fi
  if [ "$(head -n 1 "$stamp")" = kvm ]; then
    echo "vm: KVM: a probe boot under it ran its job (kept in $stamp)" >&2
    return 0
  fi
  echo "vm: TCG (software emulation): /dev/kvm is there, but a probe boot under it did not run its job in time (kept in $stamp)" >&2
  return 1
}
