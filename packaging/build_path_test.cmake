cmake_minimum_required(VERSION 3.25)

# Installs the build at BUILD_DIR into the scratch prefix PREFIX, stripped
# as the packages are, and holds it to two rules:
#  - no installed file holds the path of the source tree SOURCE_DIR or of
#    the build tree BUILD_DIR (the prefix itself, which lies in the build
#    tree here, is left out of the search: the .pc names it by design);
#  - with the installed plug-ins moved away, each installed tool named in
#    TOOLS (","-separated entries, each "program|argument|...", where
#    {PREFIX} stands for the prefix)
#    fails, naming the installed plug-in folder PLUGIN_DIR (relative to the
#    prefix) and no folder of the build.
foreach(var BUILD_DIR SOURCE_DIR PREFIX PLUGIN_DIR TOOLS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "build_path_test.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-moved")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --strip
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${PREFIX} failed (${status}):\n${output}")
endif()

# The files' bytes, searched as hex: a match must start on a byte.
function(find_bytes hex needle_hex out)
    set(${out} -1 PARENT_SCOPE)
    set(from 0)
    while(TRUE)
        string(SUBSTRING "${hex}" ${from} -1 rest)
        string(FIND "${rest}" "${needle_hex}" at)
        if(at EQUAL -1)
            return()
        endif()
        math(EXPR at "${from} + ${at}")
        math(EXPR odd "${at} % 2")
        if(odd EQUAL 0)
            math(EXPR at "${at} / 2")
            set(${out} ${at} PARENT_SCOPE)
            return()
        endif()
        math(EXPR from "${at} + 1")
    endwhile()
endfunction()

get_filename_component(source_dir "${SOURCE_DIR}" REALPATH)
get_filename_component(build_dir "${BUILD_DIR}" REALPATH)
string(HEX "${PREFIX}" prefix_hex)
set(held "")
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${PREFIX}/*")
foreach(file IN LISTS installed)
    file(READ "${file}" bytes HEX)
    string(REPLACE "${prefix_hex}" "" bytes "${bytes}")
    foreach(tree IN ITEMS "${SOURCE_DIR}" "${source_dir}" "${BUILD_DIR}" "${build_dir}")
        string(HEX "${tree}" tree_hex)
        find_bytes("${bytes}" "${tree_hex}" at)
        if(NOT at EQUAL -1)
            file(RELATIVE_PATH name "${PREFIX}" "${file}")
            string(APPEND held "\n  ${name} holds ${tree} at byte ${at}")
            break()
        endif()
    endforeach()
endforeach()
if(held)
    message(FATAL_ERROR "installed files hold a path of the source or build tree:${held}")
endif()

file(RENAME "${PREFIX}/${PLUGIN_DIR}" "${PREFIX}-moved")
string(REPLACE "," ";" tools "${TOOLS}")
# The tools name the folders they tried as the kernel gives their own
# place, with no symbolic link.
get_filename_component(prefix_real "${PREFIX}" REALPATH)
foreach(tool IN LISTS tools)
    string(REPLACE "|" ";" command "${tool}")
    list(POP_FRONT command program)
    set(arguments "")
    foreach(argument IN LISTS command)
        string(REPLACE "{PREFIX}" "${PREFIX}" argument "${argument}")
        list(APPEND arguments "${argument}")
    endforeach()
    execute_process(
        COMMAND "${PREFIX}/${program}" ${arguments}
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    string(FIND "${output}" "'${prefix_real}/${PLUGIN_DIR}'" names_installed)
    string(REPLACE "${prefix_real}" "" outside_prefix "${output}")
    string(FIND "${outside_prefix}" "${build_dir}" names_build)
    if(status EQUAL 0 OR names_installed EQUAL -1 OR NOT names_build EQUAL -1)
        message(FATAL_ERROR "the installed ${program}, its plug-ins moved away, should fail naming "
                            "'${prefix_real}/${PLUGIN_DIR}' and no folder of the build (status ${status}):\n${output}")
    endif()
    message("${program}: ${output}")
endforeach()
