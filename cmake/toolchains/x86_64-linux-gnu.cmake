# SPDX-License-Identifier: MIT
# The static amd64 tool with this machine's compilers, its tests run under
# qemu-x86_64 as the x86-64 baseline processor (qemu64: no SSE4, no AVX), so
# that the tool's run-time choices of processor features are tested on a
# processor that lacks them, whatever this machine has:
#   cmake -S . -B build-static -DTAVRIN_STATIC=ON -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-linux-gnu.cmake
# Naming the system makes the build a cross build to CMake, which then runs
# the test programs through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAVRIN_EMULATOR_CPU qemu64 CACHE STRING "The processor model qemu-user runs the tests on")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-x86_64 -cpu ${TAVRIN_EMULATOR_CPU})
