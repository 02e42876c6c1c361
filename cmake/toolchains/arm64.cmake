# 64-bit ARM (Debian's arm64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
set(MIRELOX_CROSS_ARCH arm64)
set(MIRELOX_CROSS_TRIPLET aarch64-linux-gnu)
set(MIRELOX_CROSS_PROCESSOR aarch64)
set(MIRELOX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
