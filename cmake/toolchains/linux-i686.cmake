# 32-bit x86 Linux with Debian's g++-i686-linux-gnu.  An x86-64 machine runs
# the tests itself, given the i386 C and C++ runtime (multiarch libc6:i386,
# libstdc++6:i386).
set(LINUX_TRIPLET i686-linux-gnu)
set(LINUX_PROCESSOR i686)
set(LINUX_EMULATOR "")
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
