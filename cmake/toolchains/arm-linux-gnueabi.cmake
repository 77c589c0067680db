# SPDX-License-Identifier: MIT
# The 32-bit ARM build, from ARMv6 up (Raspberry Pi 1, Zero and Zero W, then
# every later board on a 32-bit system), with Debian's armel toolchain:
# ARMv5TE code with software floating point, which the ARM1176 of the oldest
# boards runs. Debian's armhf toolchain and C library assume ARMv7, so the
# 32-bit tarball and the armhf package take this build's static tool.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabi.cmake
# The tests run under qemu-arm -cpu arm1176; TAVRIN_EMULATOR_CPU=cortex-a7
# runs them as the Pi 2's processor.
set(TAVRIN_TRIPLET arm-linux-gnueabi)
set(TAVRIN_PROCESSOR arm)
set(TAVRIN_EMULATOR_CPU arm1176 CACHE STRING "The processor model qemu-user runs the tests on")
# The armel C library of the host's version is not always installable through
# multiarch (Debian 12's security archive no longer carries armel, see
# debian/rules), so the test programs and the dynamic armel package's tool run
# against the cross toolchain's copy of the C library and C++ runtime.
set(TAVRIN_EMULATOR /usr/bin/qemu-arm -L /usr/${TAVRIN_TRIPLET} -cpu ${TAVRIN_EMULATOR_CPU})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
