#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# checks/pi/check.sh [--armv7-in-package]: the armel package and the arm
# tarball's static programs on a booted Raspberry Pi Zero, ARMv6, running
# Debian 12 armel with systemd, under qemu-system-arm -M raspi0
# (checks/pi/lib.sh). The image is made once, in build/pi-check/image/, and
# each run boots it from a throw-away overlay, with no network device and
# the job disk as a USB stick (/dev/sda there; tools/vm/driver.sh). The job,
# checks/pi/job.sh:
#   the package installed with dpkg -i, tavrin --version, a frame sent to
#   tavrin-receiver on 127.0.0.1 and its bytes checked, the example beacon
#   unit (its Direwolf lines taken out) started by systemd and its frame
#   transmitted by Direwolf running there, the same frame as before from the
#   tarball's programs, and an ARMv7 build of tavrin failing with "Illegal
#   instruction".
# Ends with the verdict line "pi-check: PASSED: ..." or "pi-check: FAILED: ...".
# --armv7-in-package: the package's tavrin replaced by the ARMv7 build
# before the checks, which then must fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-lib.sh
source checks/pi/lib.sh

armv7_in_package=0
case "${1:-}" in
  '') ;;
  --armv7-in-package) armv7_in_package=1 ;;
  *) echo "usage: checks/pi/check.sh [--armv7-in-package]" >&2; exit 2 ;;
esac
start=$SECONDS
work=build/pi-check
mkdir -p "$work"

echo "pi-check: the $PI_ARCH package and the arm tarball (log $LOGS/pi-check-release.log)"
quietly "$LOGS/pi-check-release.log" packaging/release.sh packages "$PI_ARCH"
quietly "$LOGS/pi-check-release.log" packaging/release.sh tarballs "$PI_ARCH"
build_facts "$(preset_dir release)"
# The same tool for ARMv7 (Debian's armhf compiler: ARMv7-A, Thumb-2),
# which an ARMv6 processor cannot run.
echo "pi-check: tavrin built for ARMv7 with arm-linux-gnueabihf-g++ (log $LOGS/pi-check-armv7.log)"
quietly "$LOGS/pi-check-armv7.log" cmake -S . -B "$work/armv7" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=arm -DCMAKE_C_COMPILER=arm-linux-gnueabihf-gcc \
  -DCMAKE_CXX_COMPILER=arm-linux-gnueabihf-g++ -DTAVRIN_STATIC=ON -DTAVRIN_TESTS=OFF
quietly "$LOGS/pi-check-armv7.log.build" cmake --build "$work/armv7" -j "$JOBS" --target tavrin

image_start=$SECONDS
pi_image "$work/image"
image_took=$((SECONDS - image_start))

job=$work/job
rm -rf "${job:?}"
mkdir -p "$job"
cp checks/pi/job.sh "$job/run"
cp examples/tavrin-beacon.service "$(project_deb "$PI_ARCH")" \
  "dist/tavrin-$TAVRIN_VERSION-linux-arm.tar.gz" "$job/"
cp "$work/armv7/tavrin" "$job/tavrin-armv7"
[ "$armv7_in_package" -eq 0 ] || touch "$job/armv7-in-package"
# The Pi has no clock that keeps the time: the job sets it from this.
date +%s >"$job/host-time"

vm_overlay "$work/image/sd.img" "$work/sd.qcow2"
pi_qemu "$work/image" "$work/sd.qcow2" quiet vm.job=/dev/sda
boot_start=$SECONDS
status=0
vm_run_job pi-check 900 "$job" "$work/out" "$work/job.img" "${PI_QEMU[@]}" \
  -drive "file=$work/job.img,if=none,id=job,format=raw" -device usb-storage,drive=job || status=$?
rm -f "$work/sd.qcow2"
output=$work/out/output
[ -f "$output" ] && cat "$output"
passed=$(grep -c '^pi-check: ok: ' "$output" 2>/dev/null || true)
failed=$(grep -c '^pi-check: FAILED: ' "$output" 2>/dev/null || true)
passed=${passed:-0} failed=${failed:-0}
times="boot and job $((SECONDS - boot_start)) s, image $image_took s, all $((SECONDS - start)) s"
if [ "$status" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
  echo "pi-check: PASSED: $passed checks on a booted ARMv6 Debian 12 $PI_ARCH (qemu raspi0), $times"
else
  [ -f "$output" ] || tail -n 30 "$work/out/console.log"
  echo "pi-check: FAILED: $failed of $((passed + failed)) checks failed on a booted ARMv6 Debian 12 $PI_ARCH (qemu raspi0), $times"
  exit 1
fi
