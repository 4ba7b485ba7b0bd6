# The install folders, named once for every folder that installs or points
# into an install (packaging/, plughost's search for its plug-ins).
#
#   EZ80_INSTALL_LIBDIR     the architecture's own library folder: on a
#                           multiarch system lib/<triplet>, so that the
#                           packages of several architectures install side
#                           by side; the CMake package and the .pc live here
#   EZ80_INSTALL_PLUGINDIR  the plug-ins.  A host loads them by path and
#                           never links them, so on Linux they sit in a
#                           private folder under EZ80_INSTALL_LIBDIR, out of
#                           the linker's and the loader's search path; on
#                           Windows beside plughost.exe, where LoadLibrary
#                           looks first.
include(GNUInstallDirs)

set(EZ80_MULTIARCH "")
if(NOT WIN32 AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
    # Debian's compilers name their multiarch triplet (i386-linux-gnu for
    # an i686 cross compiler, which CMAKE_LIBRARY_ARCHITECTURE may miss).
    execute_process(COMMAND "${CMAKE_C_COMPILER}" -print-multiarch
        OUTPUT_VARIABLE EZ80_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT EZ80_MULTIARCH AND CMAKE_LIBRARY_ARCHITECTURE)
    set(EZ80_MULTIARCH "${CMAKE_LIBRARY_ARCHITECTURE}")
endif()
if(EZ80_MULTIARCH)
    set(ez80_libdir_default "lib/${EZ80_MULTIARCH}")
else()
    set(ez80_libdir_default "${CMAKE_INSTALL_LIBDIR}")
endif()
set(EZ80_INSTALL_LIBDIR "${ez80_libdir_default}"
    CACHE PATH "Install folder, under the prefix, of the CMake package, the .pc and the plug-ins' folder")
if(WIN32)
    set(EZ80_INSTALL_PLUGINDIR "${CMAKE_INSTALL_BINDIR}")
else()
    set(EZ80_INSTALL_PLUGINDIR "${EZ80_INSTALL_LIBDIR}/ez80-plugins")
endif()
