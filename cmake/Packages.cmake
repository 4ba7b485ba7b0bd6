# CPack: a .deb and a .tar.gz on Linux, a .zip on Windows, each holding
# exactly what `cmake --install` puts in place.  `cpack --preset NAME` (or
# `cmake --workflow --preset NAME-package`) writes them to build/<preset>/packages.
set(EZ80_PACKAGE_CONTACT "ez80-plugins maintainers <maintainers@ez80-plugins.invalid>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME "ez80-plugins")
set(CPACK_PACKAGE_VENDOR "ez80-plugins")
set(CPACK_PACKAGE_CONTACT "${EZ80_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_SYSTEM_NAME win64)
    else()
        set(CPACK_SYSTEM_NAME win32)
    endif()
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    # dpkg-shlibdeps reads what the binaries need (libc6, and the C++
    # runtime for plughost) and writes the Depends line.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # plughost render paints with the console font this package installs.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "console-setup-linux")
    if(CMAKE_CROSSCOMPILING)
        # The package is for the target, not for the machine that builds
        # it: Debian's name for the target's architecture, and dpkg-shlibdeps
        # told the same, so that it reads the target's files with the
        # target's tools.
        set(deb_arch_aarch64 arm64)
        set(deb_arch_armv7l armhf)
        set(deb_arch_i686 i386)
        set(deb_arch_s390x s390x)
        set(deb_arch "${deb_arch_${CMAKE_SYSTEM_PROCESSOR}}")
        if(NOT deb_arch)
            message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
        endif()
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${deb_arch}")
        set(CPACK_SYSTEM_NAME "Linux-${deb_arch}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Plug-in libraries for an eZ80 emulator host: pagewarden, a paging MMU,\n"
        "and glyphblit, an 8x8 glyph painter for a 24-bit frame buffer.")
    string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
endif()

include(CPack)
