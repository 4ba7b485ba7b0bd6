# The Makefile that plughost-run installs for building programs with SDCC
# makes what the build makes: copies SOURCE into WORKDIR, runs MAKE with
# MAKEFILE there, and compares the hex file with EXPECTED.
foreach(var MAKE MAKEFILE SOURCE EXPECTED WORKDIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "makefile_test.cmake needs -D${var}=...")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
file(COPY "${SOURCE}" DESTINATION "${WORKDIR}")
get_filename_component(name "${SOURCE}" NAME_WE)
execute_process(COMMAND "${MAKE}" -s -f "${MAKEFILE}" "${name}.ihx"
    WORKING_DIRECTORY "${WORKDIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make -f ${MAKEFILE} ${name}.ihx failed (${status}):\n${output}")
endif()
file(READ "${WORKDIR}/${name}.ihx" made)
file(READ "${EXPECTED}" built)
if(NOT made STREQUAL built)
    message(FATAL_ERROR "${WORKDIR}/${name}.ihx differs from ${EXPECTED}")
endif()
