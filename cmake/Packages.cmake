# CPack: on Linux one .deb per component (ez80-plugins, ez80-plugins-dev,
# plughost, plughost-run), on Windows one .zip, each holding exactly what `cmake --install`
# puts in place.  `cpack --preset NAME` (or `cmake --workflow --preset
# NAME`) writes them to build/<preset>/packages.
set(EZ80_PACKAGE_CONTACT "ez80-plugins maintainers <maintainers@users.noreply.c-seed-41d43318.example>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME "ez80-plugins")
set(CPACK_PACKAGE_VENDOR "ez80-plugins")
set(CPACK_PACKAGE_CONTACT "${EZ80_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_SYSTEM_NAME win64)
    else()
        set(CPACK_SYSTEM_NAME win32)
    endif()
    include(CPack)
    return()
endif()

set(CPACK_GENERATOR DEB)
# Installed as into /usr, with DESTDIR pointing at CPack's staging folder,
# so that the files written at install time (the .pc) name /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugins dev)
if(TARGET plughost)
    list(APPEND CPACK_COMPONENTS_ALL plughost)
endif()
if(TARGET plughost-run)
    list(APPEND CPACK_COMPONENTS_ALL plughost_run)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision counts changes to the packaging of one upstream
# version; it and packaging/changelog's latest entry go together.
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^ez80-plugins \\(${deb_version}\\) ")
    message(FATAL_ERROR "packaging/changelog's latest entry is not for ${deb_version}: ${changelog_head}")
endif()
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Up to 0.1.0 one package, ez80-plugins, held everything: the plug-ins,
# /usr/bin/plughost and the -dev files.  The packages that now hold those
# files take them over from it (Replaces) and make dpkg upgrade it before
# it is configured beside them (Breaks), so that apt may unpack either of
# them first.
set(deb_before_split "ez80-plugins (<< ${PROJECT_VERSION}-2)")

if(CMAKE_CROSSCOMPILING)
    # The package is for the target, not for the machine that builds it:
    # Debian's name for the target's architecture, and dpkg-shlibdeps told
    # the same, so that it reads the target's files with the target's tools.
    set(deb_arch_aarch64 arm64)
    set(deb_arch_armv7l armhf)
    set(deb_arch_i686 i386)
    set(deb_arch_s390x s390x)
    set(deb_arch "${deb_arch_${CMAKE_SYSTEM_PROCESSOR}}")
    if(NOT deb_arch)
        message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${deb_arch}")
endif()

# The first line of each description is its summary; CPack's own summary,
# which it would put in front of all four, is dropped for the .deb files
# (packaging/cpack_project_config.cmake).
#
# ez80-plugins: the plug-ins alone.  They need no library at all (not even
# the C library's loader entry), so there is nothing for dpkg-shlibdeps to
# find, and being loaded by path they need no shlibs file or ldconfig.
set(CPACK_DEBIAN_PLUGINS_PACKAGE_NAME ez80-plugins)
set(CPACK_DEBIAN_PLUGINS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PLUGINS_PACKAGE_SHLIBDEPS OFF)
string(JOIN "" CPACK_DEBIAN_PLUGINS_DESCRIPTION
    "paging MMU and glyph painter plug-ins for an eZ80 emulator\n"
    "The two plug-in libraries, libpagewarden.so and libglyphblit.so, that an\n"
    "emulator of the eZ80 CPU loads by file name:\n"
    "pagewarden, a paging memory-management unit with a two-level page table\n"
    "held in the host's memory, and glyphblit, which paints 8x8 monochrome\n"
    "glyphs into a 24-bit frame buffer.  They are installed in a private\n"
    "folder, not in the linker's search path; a host finds the folder through\n"
    "pkg-config's plugindir variable or the CMake package (ez80-plugins-dev).")

# ez80-plugins-dev: what a host author builds against.  It names the
# plug-ins' folder, so it is only right beside the same build of them.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ez80-plugins-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "ez80-plugins (= ${deb_version})")
set(CPACK_DEBIAN_DEV_PACKAGE_BREAKS "${deb_before_split}")
set(CPACK_DEBIAN_DEV_PACKAGE_REPLACES "${deb_before_split}")
string(JOIN "" CPACK_DEBIAN_DEV_DESCRIPTION
    "headers, CMake package and pkg-config file for the eZ80 plug-ins\n"
    "The C headers of the pagewarden and glyphblit plug-ins, included as\n"
    "<ez80-plugins/pagewarden.h> and <ez80-plugins/glyphblit.h>, with a CMake\n"
    "package (find_package(ez80-plugins)) and a pkg-config file whose plugindir\n"
    "variable names the folder that holds the plug-ins.")

# plughost: a host that runs, pictures and checks the plug-ins.  Its
# libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_NAME plughost)
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_SHLIBDEPS ON)
# It finds the plug-ins of its own install, so it wants that same build.
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_DEPENDS "ez80-plugins (= ${deb_version})")
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_BREAKS "${deb_before_split}")
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_REPLACES "${deb_before_split}")
# render paints with the console font this package installs, and with its
# own built-in font without it.  Only suggested: console-setup-linux pulls in
# console-setup, which asks a debconf question while it is configured, and
# installing plughost must ask nothing.
set(CPACK_DEBIAN_PLUGHOST_PACKAGE_SUGGESTS "console-setup-linux")
string(JOIN "" CPACK_DEBIAN_PLUGHOST_DESCRIPTION
    "host and validator for the eZ80 emulator plug-ins\n"
    "plughost loads the pagewarden and glyphblit plug-ins (or any other build\n"
    "of their interface) as an emulator would: `plughost check` runs the\n"
    "interface's named checks against them, `plughost demo` runs a small\n"
    "machine through both and paints its text screen to a PNG picture, and\n"
    "map, walk and render inspect memory images and paint text.  This package\n"
    "holds /usr/bin/plughost, its manual page and its bash completion.")

# plughost-run: real Z80 programs through the plug-ins, on z80ex.  It links
# z80ex (GPL-2+), so it is a package of its own, under the GPL as a whole
# (its copyright file); its libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PLUGHOST_RUN_PACKAGE_NAME plughost-run)
set(CPACK_DEBIAN_PLUGHOST_RUN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PLUGHOST_RUN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PLUGHOST_RUN_PACKAGE_DEPENDS "ez80-plugins (= ${deb_version})")
# SDCC builds programs for its machine with the files it installs.
set(CPACK_DEBIAN_PLUGHOST_RUN_PACKAGE_SUGGESTS "sdcc")
string(JOIN "" CPACK_DEBIAN_PLUGHOST_RUN_DESCRIPTION
    "run Z80 programs on a real CPU core through the eZ80 MMU plug-in\n"
    "plughost-run runs a program (Intel hex) on z80ex, a Z80 core, as an eZ80\n"
    "in Z80 mode, with every memory access through the pagewarden plug-in (or\n"
    "any other build of its interface) to a scattered physical memory.  It\n"
    "compares the run with one on flat memory, reports faults with the page\n"
    "walk's explanation, undoes faulting instructions, pages on demand, and\n"
    "paints the console through the glyphblit plug-in.  Example programs and\n"
    "the start-up code for SDCC are in /usr/share/plughost-run.")

# CPack writes no Multi-Arch field; the two library packages are the same
# for every architecture and install side by side, so it is added to them.
# The changelog's time, SOURCE_DATE_EPOCH for the packages where none is set.
set(CPACK_EZ80_SOURCE_DATE_EPOCH "${EZ80_RELEASE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/cpack_project_config.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/multiarch.cmake")
set(EZ80_MULTIARCH_SAME_PACKAGES ez80-plugins ez80-plugins-dev)
set(CPACK_EZ80_MULTIARCH_SAME "${EZ80_MULTIARCH_SAME_PACKAGES}")

include(CPack)
