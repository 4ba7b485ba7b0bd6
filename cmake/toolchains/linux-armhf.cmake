# 32-bit Arm Linux (hard-float ABI) with Debian's g++-arm-linux-gnueabihf;
# tests run under qemu-user.
set(LINUX_TRIPLET arm-linux-gnueabihf)
set(LINUX_PROCESSOR armv7l)
set(LINUX_EMULATOR qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
