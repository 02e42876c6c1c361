# 32-bit ARM with hardware floating point (Debian's armhf):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(MIRELOX_CROSS_ARCH armhf)
set(MIRELOX_CROSS_TRIPLET arm-linux-gnueabihf)
set(MIRELOX_CROSS_PROCESSOR armv7-a)
set(MIRELOX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
