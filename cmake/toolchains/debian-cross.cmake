# Cross build for a Debian architecture whose packages are installed beside the host's through
# multiarch (dpkg --add-architecture; scripts/cross-test.sh does it): the target's libraries are
# in /usr/lib/<triplet>, its headers in /usr/include, and its Qt runs the host's moc and rcc
# (qt6-base-dev-tools is Multi-Arch: foreign). An architecture's own file (arm64.cmake,
# armhf.cmake) sets MIRELOX_CROSS_ARCH, MIRELOX_CROSS_TRIPLET, MIRELOX_CROSS_PROCESSOR and
# MIRELOX_CROSS_QEMU and includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MIRELOX_CROSS_PROCESSOR})
# Makes find_library and find_package look in the target's multiarch folders, and only there
# among the architecture-specific ones.
set(CMAKE_LIBRARY_ARCHITECTURE ${MIRELOX_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${MIRELOX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MIRELOX_CROSS_TRIPLET}-g++)

# The host's own libraries must never stand in for a missing target one.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE host_triplet
                OUTPUT_STRIP_TRAILING_WHITESPACE)
list(APPEND CMAKE_IGNORE_PATH /usr/lib/${host_triplet} /lib/${host_triplet})

# pkg-config reads the target's .pc files alone.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${MIRELOX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# CTest, and the build steps that run a program just built (the icons), run the target's
# programs through user-mode emulation; the target's dynamic loader and libraries are installed
# at their own paths, so it needs no -L.
find_program(MIRELOX_CROSS_EMULATOR NAMES ${MIRELOX_CROSS_QEMU}-static ${MIRELOX_CROSS_QEMU}
             REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRELOX_CROSS_EMULATOR})

# CPack would otherwise label the Debian package with the host's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MIRELOX_CROSS_ARCH})
