# plughost-run(1) formats without a warning: runs GROFF on PAGE and fails
# on anything it writes to standard error.
foreach(var GROFF PAGE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "man_page_test.cmake needs -D${var}=...")
    endif()
endforeach()
execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${PAGE}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${warnings}")
endif()
