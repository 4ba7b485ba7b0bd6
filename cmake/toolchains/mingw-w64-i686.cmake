# 32-bit Windows DLLs and programs with Debian's mingw-w64 cross compiler
# (package g++-mingw-w64-i686-posix).  Test programs run under Wine, which
# runs 32-bit programs given the i386 half of Wine (wine32).
set(MINGW_TRIPLET i686-w64-mingw32)
set(MINGW_PROCESSOR X86)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

# A fresh, private Wine prefix in the build tree, no display, no chatter.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run" "${CMAKE_BINARY_DIR}/wine")
