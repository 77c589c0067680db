# SPDX-License-Identifier: MIT
# Cross build for Debian arm64 (64-bit Raspberry Pi OS):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(TAVRIN_TRIPLET aarch64-linux-gnu)
set(TAVRIN_PROCESSOR aarch64)
set(TAVRIN_EMULATOR /usr/bin/qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
