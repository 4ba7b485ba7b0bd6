# Compile settings shared by every target, as interface libraries that
# targets link, rather than global flags.

# Compiles go through ccache where it is installed: the test phases build
# the same sources in a dozen trees, and a machine that keeps its cache
# (~/.cache/ccache) builds them again from it.  ccache gives back exactly
# what the compiler made for the same input, so a cold cache only costs
# time.  EZ80_CCACHE=OFF compiles directly.
option(EZ80_CCACHE "Compile through ccache when it is installed" ON)
if(EZ80_CCACHE)
    find_program(EZ80_CCACHE_PROGRAM ccache)
    if(EZ80_CCACHE_PROGRAM)
        set(CMAKE_C_COMPILER_LAUNCHER "${EZ80_CCACHE_PROGRAM}")
        set(CMAKE_CXX_COMPILER_LAUNCHER "${EZ80_CCACHE_PROGRAM}")
    endif()
endif()

add_library(ez80_warnings INTERFACE)
target_compile_options(ez80_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2
    $<$<BOOL:${EZ80_WERROR}>:-Werror>)
target_compile_features(ez80_warnings INTERFACE cxx_std_20)
# GCC 12 reports overlapping copies inside libstdc++'s own std::string code
# at -O3 (string concatenation, mostly on the MinGW targets), where there
# are none; fixed in GCC 13.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(ez80_warnings INTERFACE -Wno-restrict)
endif()

# The sanitizers of this build, all in one place.  EZ80_SANITIZER_FLAGS is
# what a program needs at link time to load the sanitized plug-ins (the
# install test builds host projects with it); code that must know it runs
# sanitized sees EZ80_SANITIZE=1.
if(EZ80_SANITIZE_THREAD AND EZ80_SANITIZE)
    message(FATAL_ERROR "EZ80_SANITIZE_THREAD and EZ80_SANITIZE cannot be combined: "
                        "ThreadSanitizer and AddressSanitizer exclude each other; use one build for each")
endif()
set(EZ80_SANITIZER_FLAGS "")
if(EZ80_SANITIZE)
    set(EZ80_SANITIZER_FLAGS -fsanitize=address,undefined)
elseif(EZ80_SANITIZE_THREAD)
    set(EZ80_SANITIZER_FLAGS -fsanitize=thread)
endif()
add_library(ez80_sanitizers INTERFACE)
if(EZ80_SANITIZER_FLAGS)
    target_compile_options(ez80_sanitizers INTERFACE ${EZ80_SANITIZER_FLAGS} -fno-omit-frame-pointer
        $<$<BOOL:${EZ80_SANITIZE}>:-fno-sanitize-recover=all>)
    target_link_options(ez80_sanitizers INTERFACE ${EZ80_SANITIZER_FLAGS})
    # Tests that hold a plug-in to needing only the C library skip that
    # rule in sanitized builds, which link a sanitizer runtime on purpose.
    target_compile_definitions(ez80_sanitizers INTERFACE EZ80_SANITIZE=1)
endif()
if(EZ80_FUZZ)
    # Coverage feedback for libFuzzer in everything, the plug-ins included;
    # only the fuzz targets themselves link the fuzzer's main.
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT EZ80_SANITIZE)
        message(FATAL_ERROR "EZ80_FUZZ needs clang and EZ80_SANITIZE=ON (use the fuzz preset)")
    endif()
    target_compile_options(ez80_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Everything this project builds links both.  Headers from another folder
# are named by their path from the root ("hostkit/trace.h"), so the root is
# the one include folder the tree adds; the public headers come with their
# own targets, as <ez80-plugins/pagewarden.h>.
add_library(ez80_defaults INTERFACE)
target_link_libraries(ez80_defaults INTERFACE ez80_warnings ez80_sanitizers)
target_include_directories(ez80_defaults INTERFACE "${PROJECT_SOURCE_DIR}")

# Windows programs carry the C++ runtime and libgcc inside them, so they run
# from any folder (and under Wine) with no MinGW DLLs beside them.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(ez80_defaults INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static>)
endif()
# A 32-bit Windows program sees 2 GB of address space unless it says it
# copes with more; on 64-bit Windows it then gets 4 GB, room for the test
# buffers that pass 2^31 bytes.  The plug-ins are DLLs and take whatever
# their host has.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(ez80_defaults INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--large-address-aware>)
endif()

# The programs a package installs (plughost, plughost-run), hardened as
# Debian's dpkg-buildflags asks of a package: fortified calls (which need
# optimisation, so not in a Debug build), a strong stack protector, and
# relocations read-only after a load that binds every symbol at once.  The
# plug-ins are left as they are: their speed is measured instruction by
# instruction, and they call nothing a fortified header would check.  Not
# with the sanitizers, which check all of this themselves and whose
# runtimes take over the same calls, nor for Windows, where MinGW's stack
# protector needs a runtime DLL that no zip ships.
add_library(ez80_hardened_program INTERFACE)
if(NOT EZ80_SANITIZER_FLAGS AND NOT EZ80_FUZZ AND NOT WIN32 AND NOT APPLE
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Undefined first: a compiler that defines its own level would
    # otherwise warn of the redefinition, which -Werror makes fatal.
    target_compile_options(ez80_hardened_program INTERFACE -fstack-protector-strong
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    include(CheckLinkerFlag)
    check_linker_flag(CXX "LINKER:-z,relro" EZ80_PROGRAM_LINKER_Z_RELRO)
    check_linker_flag(CXX "LINKER:-z,now" EZ80_PROGRAM_LINKER_Z_NOW)
    target_link_options(ez80_hardened_program INTERFACE
        $<$<BOOL:${EZ80_PROGRAM_LINKER_Z_RELRO}>:LINKER:-z,relro>
        $<$<BOOL:${EZ80_PROGRAM_LINKER_Z_NOW}>:LINKER:-z,now>)
endif()
