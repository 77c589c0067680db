# SPDX-License-Identifier: MIT
# Cross build for Debian armhf (32-bit Raspberry Pi OS):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(TAVRIN_TRIPLET arm-linux-gnueabihf)
set(TAVRIN_PROCESSOR arm)
set(TAVRIN_EMULATOR /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
