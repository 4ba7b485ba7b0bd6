# GoogleTest for the test suite.  Natively, Debian's libgtest-dev; in a
# cross build for Windows, Debian's googletest package ships the sources,
# built here with the cross compiler and statically linked into the tests.
if(CMAKE_CROSSCOMPILING AND WIN32)
    set(EZ80_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross builds")
    if(NOT EXISTS "${EZ80_GTEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "No GoogleTest sources in ${EZ80_GTEST_SOURCE_DIR}: install the Debian "
                            "package googletest (scripts/install-deps) or set EZ80_GTEST_SOURCE_DIR.")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    # Its CMakeLists defines GTest::gtest and GTest::gtest_main as well.
    add_subdirectory("${EZ80_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
