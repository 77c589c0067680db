# SPDX-License-Identifier: MIT
# The static build for a board of cmake/boards.txt, TAVRIN_BOARD its name,
# with Debian's compilers for the row's triplet (this machine's own, or the
# cross toolchain crossbuild-essential-ARCH) and GoogleTest from multiarch
# libgtest-dev:ARCH:
#   cmake -S . -B build-arm64 -DTAVRIN_STATIC=ON -DTAVRIN_BOARD=arm64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/board.cmake
# (the presets static, arm64 and arm). Naming the system makes every such
# build a cross build to CMake, the one for this machine's processor too, so
# that the test programs run under the row's qemu-user as the processor of
# the oldest board the build is for (TAVRIN_EMULATOR_CPU, the row's first
# model by default), whatever this machine has: ctest and the test discovery
# through CMAKE_CROSSCOMPILING_EMULATOR, and the programs the process tests
# start through the same prefix (see tests/CMakeLists.txt).
if(NOT TAVRIN_BOARD)
  message(FATAL_ERROR "cmake/toolchains/board.cmake needs TAVRIN_BOARD, a name of cmake/boards.txt")
endif()
# The test compilations CMake makes read this file again, with these set.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVRIN_BOARD TAVRIN_EMULATOR_CPU)
include(${CMAKE_CURRENT_LIST_DIR}/../boards.cmake)
tavrin_board(${TAVRIN_BOARD} board)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${board_TRIPLET})
set(CMAKE_C_COMPILER ${board_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${board_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${board_TRIPLET})

# A cross toolchain's C library and C++ runtime live under /usr/TRIPLET; the
# target's libraries from multiarch packages under /usr/lib/TRIPLET.
set(CMAKE_FIND_ROOT_PATH /usr/${board_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

list(GET board_CPUS 0 oldest)
set(TAVRIN_EMULATOR_CPU ${oldest} CACHE STRING "The processor model qemu-user runs the tests on")
# The emulator runs the target's programs against the target's own C library
# and C++ runtime (from multiarch, which ./dev.sh installs, or the cross
# toolchain's copy where the row's command line says so), as a board would.
list(POP_FRONT board_EMULATOR program)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${program} ${board_EMULATOR} -cpu ${TAVRIN_EMULATOR_CPU})
