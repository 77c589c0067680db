#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/pi/check.sh [--armv7-in-package]: the armel package and the arm
# tarball's static programs on a booted Raspberry Pi Zero, ARMv6, running
# Debian 12 armel with systemd, under qemu-system-arm -M raspi0. The image
# (tests/pi/image.sh) is made once, in build/pi-check/image/, and each run
# boots it from a throw-away overlay, with a job disk as a USB stick
# (/dev/sda there) and no network device. tests/pi/job.sh is the job:
#   the package installed with dpkg -i, tavrin --version, a frame sent to
#   tavrin-receiver on 127.0.0.1 and its bytes checked, the example beacon
#   unit (its Direwolf lines taken out) started by systemd and its frame
#   received, the same frame from the tarball's programs, and an ARMv7
#   build of tavrin failing with "Illegal instruction".
# Ends with the verdict line "pi-check: PASSED ..." or "pi-check: FAILED ...".
# --armv7-in-package: the package's tavrin replaced by the ARMv7 build
# before the checks, which then must fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-lib.sh

armv7_in_package=0
case "${1:-}" in
  '') ;;
  --armv7-in-package) armv7_in_package=1 ;;
  *) echo "usage: tests/pi/check.sh [--armv7-in-package]" >&2; exit 2 ;;
esac
start=$(date +%s)
work=build/pi-check
mkdir -p "$work"

tests/pi/image.sh "$work/image"
echo "pi-check: the armel package and the arm tarball (log $LOGS/pi-check-release.log)"
quietly "$LOGS/pi-check-release.log" packaging/release.sh packages armel
quietly "$LOGS/pi-check-release.log.tarball" packaging/release.sh tarballs armel
# The same tool for ARMv7 (Debian's armhf compiler: ARMv7-A, Thumb-2), which
# an ARMv6 processor cannot run.
echo "pi-check: tavrin built for ARMv7 with arm-linux-gnueabihf-g++ (log $LOGS/pi-check-armv7.log)"
quietly "$LOGS/pi-check-armv7.log" bash -c "
  cmake -S . -B $work/armv7 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Linux \
    -DCMAKE_SYSTEM_PROCESSOR=arm -DCMAKE_C_COMPILER=arm-linux-gnueabihf-gcc \
    -DCMAKE_CXX_COMPILER=arm-linux-gnueabihf-g++ -DTAVRIN_STATIC=ON -DTAVRIN_TESTS=OFF &&
  cmake --build $work/armv7 -j $JOBS --target tavrin"

# The job disk, an ext4 file system made from a folder.
job=$work/job
rm -rf "$job" "$work/job.img"
mkdir -p "$job"
cp tests/pi/job.sh examples/tavrin-beacon.service "build/deb/armel/tavrin_${VERSION}_armel.deb" \
  "dist/tavrin-$VERSION-linux-arm.tar.gz" "$job/"
cp "$work/armv7/tavrin" "$job/tavrin-armv7"
[ "$armv7_in_package" -eq 0 ] || touch "$job/armv7-in-package"
truncate -s 64M "$work/job.img"
mkfs.ext4 -q -F -L pi-job -d "$job" "$work/job.img"

console=$work/console.log
echo "pi-check: booting the Pi (console: $console)"
boot=$(date +%s)
timeout 900 qemu-system-arm -M raspi0 -kernel "$work/image/vmlinuz" -dtb "$work/image/pi-zero.dtb" \
  -initrd "$work/image/initrd.img" -drive "file=$work/image/sd.img,if=sd,format=raw,snapshot=on" \
  -drive "file=$work/job.img,if=none,id=job,format=raw" -device usb-storage,drive=job \
  -append "console=ttyAMA0 earlycon=pl011,0x20201000 root=/dev/mmcblk0 quiet" \
  -nic none -display none -serial "file:$console" -monitor none -no-reboot ||
  echo "pi-check: qemu-system-arm failed or ran out of time, status $?"
tr -d '\r' <"$console" | sed -n '/^pi-check: /,$p' | grep -E '^(pi-check|pi-runner|    )' || true
passed=$(tr -d '\r' <"$console" | grep -c '^pi-check: ok: ' || true)
failed=$(tr -d '\r' <"$console" | grep -c '^pi-check: FAILED: ' || true)
finished=$(tr -d '\r' <"$console" | grep -c '^pi-runner: job.sh exited with status 0' || true)
times="boot and job $(($(date +%s) - boot)) s, all $(($(date +%s) - start)) s"
if [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ] && [ "$finished" -eq 1 ]; then
  echo "pi-check: PASSED: $passed checks on a booted ARMv6 Debian 12 armel (qemu raspi0), $times"
else
  if [ "$finished" -ne 1 ]; then
    echo "pi-check: the job did not finish; the console's end:"
    tail -n 20 "$console"
  fi
  echo "pi-check: FAILED: $failed of $((passed + failed)) checks failed on a booted ARMv6 Debian 12 armel (qemu raspi0), $times"
  exit 1
fi
