# Shared by the cross toolchain files: set CROSS_TRIPLET first.  Debian's
# cross packages install the target's libraries and headers under
# /usr/TRIPLET; they are found there only, and programs (the build's own
# tools) on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
