# Shared body of the mingw-w64 toolchain files: set MINGW_TRIPLET first.
#
# Debian ships each cross compiler in two threading variants, and the
# -posix one is named on purpose: GoogleTest needs std::mutex, which GCC 12's
# win32 variant lacks.  Its threads come from winpthreads, which reach only
# programs that use them, linked statically there (see ProjectOptions); the
# plug-ins use no threads and no C++ runtime, and the export and import
# checks hold them to that.  The suffix pins the variant whichever one the
# alternatives system points the plain name at.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CROSS_TRIPLET ${MINGW_TRIPLET})
include("${CMAKE_CURRENT_LIST_DIR}/target-tree.cmake")

# Third-party libraries (zlib) go inside the programs, like the C++
# runtime, rather than as DLLs beside them.
set(ZLIB_USE_STATIC_LIBS ON)
