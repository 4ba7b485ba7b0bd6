# 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; tests run under
# qemu-user.
set(LINUX_TRIPLET aarch64-linux-gnu)
set(LINUX_PROCESSOR aarch64)
set(LINUX_EMULATOR qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake")
