# Cross build for Debian arm64 with Debian's cross toolchain
# (crossbuild-essential-arm64), its GoogleTest from multiarch libgtest-dev:arm64.
# Test programs run under qemu-aarch64 from qemu-user: ctest and the test discovery
# through CMAKE_CROSSCOMPILING_EMULATOR, and the programs the process tests
# start through the same prefix (see tests/CMakeLists.txt).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The cross C library and C++ runtime live under /usr/aarch64-linux-gnu; the target's
# libraries from multiarch packages under /usr/lib/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The emulator runs the target's programs against the target's own C library
# and C++ runtime from multiarch (libc6 and libstdc++6 of the target
# architecture, which ./dev.sh installs), as a board would.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
