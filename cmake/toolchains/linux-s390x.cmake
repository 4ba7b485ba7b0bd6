# 64-bit IBM Z Linux with Debian's g++-s390x-linux-gnu: the big-endian
# target, whose suite runs every byte-order branch the little-endian ones
# never take.  Tests run under qemu-user.
set(LINUX_TRIPLET s390x-linux-gnu)
set(LINUX_PROCESSOR s390x)
set(LINUX_EMULATOR qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
