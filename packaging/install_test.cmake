# Installs the build at BUILD_DIR into the scratch prefix PREFIX, checks
# that the prefix holds exactly the files in EXPECTED ("|"-separated,
# relative to the prefix), then runs LOADER (through EMULATOR, when set) on
# the installed plug-ins PAGEWARDEN and GLYPHBLIT, and, given PLUGHOST (its
# path in the prefix), runs the installed plughost's check, which must find
# the installed plug-ins without being told where they are.
foreach(var BUILD_DIR PREFIX EXPECTED LOADER PAGEWARDEN GLYPHBLIT)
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
execute_process(
    COMMAND ${emulator} "${LOADER}" "${PAGEWARDEN}" "${GLYPHBLIT}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed plug-ins failed their checks (${status})")
endif()
