# The hardening every Debian package gets from dpkg-buildflags (with bindnow and the checks a
# current compiler adds), for everything this tree builds: the program, its sound module, the
# decoder simulator, and the tests and benchmarks, which then measure what users run. The
# sanitizer and fuzzing builds keep their own flags instead.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Fortified calls need the optimiser to know object sizes; at -O0 glibc only warns.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "MIRELOX_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
        add_compile_options(${flag})
    endif()
endforeach()
add_link_options(LINKER:-z,relro LINKER:-z,now)
