# GoogleTest for the test suite.  Natively, Debian's libgtest-dev; in a
# cross build (Windows, or another Linux architecture), Debian's googletest
# package ships the sources, built here with the cross compiler and
# statically linked into the tests.
if(CMAKE_CROSSCOMPILING)
    set(EZ80_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross builds")
    if(NOT EXISTS "${EZ80_GTEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "No GoogleTest sources in ${EZ80_GTEST_SOURCE_DIR}: install the Debian "
                            "package googletest (scripts/install-deps) or set EZ80_GTEST_SOURCE_DIR.")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    if(WIN32)
        set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    endif()
    # Its CMakeLists defines GTest::gtest and GTest::gtest_main as well.
    add_subdirectory("${EZ80_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
    if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
        # Making a Wine prefix takes a while; do it once, before any test
        # program is built, so that test discovery does not pay for it under
        # its time-out.  Every test program links gtest, so waits for this.
        list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 wine_prefix)
        add_custom_command(OUTPUT "${wine_prefix}/system.reg"
            COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
            COMMENT "Making the Wine prefix ${wine_prefix}")
        add_custom_target(wine_prefix DEPENDS "${wine_prefix}/system.reg")
        add_dependencies(gtest wine_prefix)
    endif()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
# Every gtest_discover_tests call passes NO_PRETTY_VALUES.  The suites name
# each case of a parameterized test themselves, and CMake 3.25 would leave
# gtest's "  # GetParam() = ..." comment in such a test's name, spaces and
# all; ctest reads its record of test times (Testing/Temporary/
# CTestCostData.txt) word by word, finds no time for a name with spaces, and
# so always started those tests last, however long they take: under
# Valgrind the longest ones then ran alone at the end of the run.

# Under Valgrind every test process costs half a second or more of start-up
# alone, most of what a small case takes.  A suite whose cases hold nothing
# a process keeps (no fork, no signal handler or filter left set) also runs
# whole, one process for all of its cases: WholeBinary.TARGET, labelled
# whole-binary, with its cases labelled in-whole-binary.  The test presets
# leave the whole binaries out, so every other run tests each case in a
# process of its own; the memory check (scripts/test memcheck) runs the
# whole binaries in place of their cases.  Natively only: the memory check
# runs on the default build.
set(EZ80_IN_WHOLE_BINARY LABELS in-whole-binary)
function(ez80_whole_binary_test target)
    if(NOT CMAKE_CROSSCOMPILING)
        add_test(NAME WholeBinary.${target} COMMAND ${target})
        set_tests_properties(WholeBinary.${target} PROPERTIES LABELS whole-binary)
    endif()
endfunction()
