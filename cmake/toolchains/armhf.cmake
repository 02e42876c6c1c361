# 32-bit ARM with hardware floating point (Debian's armhf):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(MIRELOX_CROSS_ARCH armhf)
set(MIRELOX_CROSS_TRIPLET arm-linux-gnueabihf)
set(MIRELOX_CROSS_PROCESSOR armv7-a)
set(MIRELOX_CROSS_QEMU qemu-arm)
# GCC notes at every std::vector of a struct with 64-bit members that their passing changed in
# GCC 7.1; everything here is built by one compiler, so it is noise.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
