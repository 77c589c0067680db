# Cross build for Debian armhf with Debian's cross toolchain
# (crossbuild-essential-armhf), its GoogleTest from multiarch libgtest-dev:armhf.
# Test programs run under qemu-arm from qemu-user: ctest and the test discovery
# through CMAKE_CROSSCOMPILING_EMULATOR, and the programs the process tests
# start through the same prefix (see tests/CMakeLists.txt).
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# The cross C library and C++ runtime live under /usr/arm-linux-gnueabihf; the target's
# libraries from multiarch packages under /usr/lib/arm-linux-gnueabihf.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The emulator runs the target's programs against the target's own C library
# and C++ runtime from multiarch (libc6 and libstdc++6 of the target
# architecture, which ./dev.sh installs), as a board would.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm)
