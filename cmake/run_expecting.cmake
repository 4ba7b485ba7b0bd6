# Runs PROGRAM with ARGS (through EMULATOR, when set) and fails unless it
# exits with STATUS, its output matches every regular expression in MATCH
# and none in REJECT.  Lists come joined with "|".
foreach(var PROGRAM STATUS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_expecting.cmake needs -D${var}=...")
    endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" match "${MATCH}")
string(REPLACE "|" ";" reject "${REJECT}")

execute_process(
    COMMAND ${emulator} "${PROGRAM}" ${args}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
set(shown "status ${status}\n-- standard output:\n${out}\n-- standard error:\n${err}")
if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "expected status ${STATUS}, got ${shown}")
endif()
foreach(pattern IN LISTS match)
    if(NOT "${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "the output does not match '${pattern}':\n${shown}")
    endif()
endforeach()
foreach(pattern IN LISTS reject)
    if("${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "the output matches '${pattern}', which it must not:\n${shown}")
    endif()
endforeach()
