# SPDX-License-Identifier: MIT
# What the cross builds share; each toolchain file beside this one sets
# TAVRIN_TRIPLET (the GNU triplet), TAVRIN_PROCESSOR and TAVRIN_EMULATOR (the
# emulator's command line, with the processor model of the oldest board the
# build is for), then includes it. Debian's cross toolchain
# (crossbuild-essential-ARCH) builds, with GoogleTest from multiarch
# libgtest-dev:ARCH. Test programs run under qemu-user: ctest and the test
# discovery through CMAKE_CROSSCOMPILING_EMULATOR, and the programs the
# process tests start through the same prefix (see tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TAVRIN_PROCESSOR})
set(CMAKE_C_COMPILER ${TAVRIN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TAVRIN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TAVRIN_TRIPLET})

# The cross C library and C++ runtime live under /usr/TRIPLET; the target's
# libraries from multiarch packages under /usr/lib/TRIPLET.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVRIN_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The emulator runs the target's programs against the target's own C library
# and C++ runtime (from multiarch, which ./dev.sh installs, or the cross
# toolchain's copy: see the toolchain file), as a board would.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRIN_EMULATOR})
