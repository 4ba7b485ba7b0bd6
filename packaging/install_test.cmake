# Installs the build at BUILD_DIR into the scratch prefix PREFIX, checks
# that the prefix holds exactly the files in EXPECTED ("|"-separated,
# relative to the prefix), then, given LOADER, runs it (through EMULATOR,
# when set) on the installed plug-ins PAGEWARDEN and GLYPHBLIT, and, given
# PLUGHOST (its path in the prefix), runs the installed plughost's check,
# which must find the installed plug-ins without being told where they
# are.  Given
# CONSUMER_SOURCE, it then builds that host project against the prefix (with
# the "|"-separated CONSUMER_ARGS for its configure) and runs each program.
set(needed BUILD_DIR PREFIX EXPECTED)
if(DEFINED LOADER)
    list(APPEND needed PAGEWARDEN GLYPHBLIT)
endif()
foreach(var IN LISTS needed)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "install_test.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${PREFIX} failed (${status}):\n${output}")
endif()

string(REPLACE "|" ";" expected "${EXPECTED}")
list(SORT expected)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
if(NOT found STREQUAL expected)
    set(missing ${expected})
    set(extra ${found})
    if(found)
        list(REMOVE_ITEM missing ${found})
    endif()
    if(expected)
        list(REMOVE_ITEM extra ${expected})
    endif()
    message(FATAL_ERROR "the install into ${PREFIX} holds the wrong files\n"
                        "  missing: ${missing}\n  not expected: ${extra}")
endif()

string(REPLACE "|" ";" emulator "${EMULATOR}")

# An installed plughost finds the installed plug-ins by itself.
if(DEFINED PLUGHOST)
    execute_process(
        COMMAND ${emulator} "${PREFIX}/${PLUGHOST}" check
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR NOT output MATCHES "MMU plug-in [^\n]*install-test[^\n]*pagewarden")
        message(FATAL_ERROR "the installed ${PLUGHOST} check did not pass on the installed plug-ins "
                            "(status ${status}):\n${output}")
    endif()
endif()
if(DEFINED LOADER)
    execute_process(
        COMMAND ${emulator} "${LOADER}" "${PAGEWARDEN}" "${GLYPHBLIT}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    message("${output}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the installed plug-ins failed their checks (${status})")
    endif()
endif()

# Host projects, as a host author writes them, against the installed tree:
# through find_package and through pkg-config, in C and in C++.  Then the
# same against the tree moved to another folder, where the CMake package
# and the .pc (relative to its own folder) must follow it.
function(build_consumers prefix consumer_build)
    file(REMOVE_RECURSE "${consumer_build}")
    string(REPLACE "|" ";" consumer_args "${CONSUMER_ARGS}")
    file(GLOB pc_files "${prefix}/*/pkgconfig/ez80-plugins.pc" "${prefix}/*/*/pkgconfig/ez80-plugins.pc")
    list(LENGTH pc_files pc_count)
    if(NOT pc_count EQUAL 1)
        message(FATAL_ERROR "expected one ez80-plugins.pc in ${prefix}, found: ${pc_files}")
    endif()
    get_filename_component(pc_dir "${pc_files}" DIRECTORY)
    foreach(step configure build)
        if(step STREQUAL "configure")
            set(command "${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE}" -B "${consumer_build}" ${consumer_args}
                "-DCMAKE_PREFIX_PATH=${prefix}")
        else()
            set(command "${CMAKE_COMMAND}" --build "${consumer_build}")
        endif()
        # Only the scratch prefix may answer: no package of a system install.
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}" "PKG_CONFIG_LIBDIR=${pc_dir}" ${command}
            RESULT_VARIABLE status
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "the host project in ${CONSUMER_SOURCE} did not ${step} against ${prefix} "
                                "(${status}):\n${output}")
        endif()
    endforeach()
    foreach(program c_find_package cxx_find_package c_pkg_config cxx_pkg_config)
        execute_process(
            COMMAND "${consumer_build}/${program}"
            RESULT_VARIABLE status
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "the host ${program}, built against ${prefix}, failed (${status}):\n${output}")
        endif()
        message("${program}: ${output}")
    endforeach()
endfunction()

if(DEFINED CONSUMER_SOURCE)
    build_consumers("${PREFIX}" "${PREFIX}-consumer")
    if(NOT WIN32)
        set(moved "${PREFIX}-moved")
        file(REMOVE_RECURSE "${moved}")
        file(RENAME "${PREFIX}" "${moved}")
        build_consumers("${moved}" "${PREFIX}-consumer-moved")
        file(RENAME "${moved}" "${PREFIX}")
    endif()
endif()
