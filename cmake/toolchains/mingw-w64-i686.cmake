# 32-bit Windows DLLs and programs with Debian's mingw-w64 cross compiler
# (package g++-mingw-w64-i686-posix).  There is no emulator: a 64-bit Wine
# cannot run them, so this build's programs are built but not run here.
set(MINGW_TRIPLET i686-w64-mingw32)
set(MINGW_PROCESSOR X86)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
