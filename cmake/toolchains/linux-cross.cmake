# Shared body of the Linux cross toolchain files: set LINUX_TRIPLET,
# LINUX_PROCESSOR and LINUX_EMULATOR first.
#
# Debian's cross compilers (g++-TRIPLET) install the target's C and C++
# libraries under /usr/TRIPLET.  Test programs run through the emulator
# given, which finds the target's loader and libraries there; an empty
# emulator means the build machine runs them itself (32-bit x86, with the
# multiarch C library installed).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_PROCESSOR})

set(CMAKE_C_COMPILER ${LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LINUX_TRIPLET}-g++)
# The binary-hygiene tests read the target's files with its own binutils.
set(CMAKE_NM ${LINUX_TRIPLET}-nm)
set(CMAKE_READELF ${LINUX_TRIPLET}-readelf)

set(CROSS_TRIPLET ${LINUX_TRIPLET})
include("${CMAKE_CURRENT_LIST_DIR}/target-tree.cmake")

if(LINUX_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LINUX_EMULATOR} -L /usr/${LINUX_TRIPLET})
endif()
