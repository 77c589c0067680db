# SPDX-License-Identifier: MIT
# Cross build for Debian arm64 (64-bit Raspberry Pi OS on the Pi 3, 4, 5
# and Zero 2 W), its tests run under qemu-aarch64 -cpu cortex-a53, the
# processor of the oldest of them:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(TAVRIN_TRIPLET aarch64-linux-gnu)
set(TAVRIN_PROCESSOR aarch64)
set(TAVRIN_EMULATOR_CPU cortex-a53 CACHE STRING "The processor model qemu-user runs the tests on")
set(TAVRIN_EMULATOR /usr/bin/qemu-aarch64 -cpu ${TAVRIN_EMULATOR_CPU})
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
