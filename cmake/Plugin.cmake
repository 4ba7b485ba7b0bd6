# ez80_add_header_target(NAME HEADERS include/file.h...)
#
# A plug-in's public interface as a target of its own, NAME_headers, known
# as ez80-plugins::NAME in the tree and in an installed package alike.  Its
# headers sit in the folder's include/ and are installed under the project's
# own include folder; linking it is the only way to see them.
function(ez80_add_header_target name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
    add_library(${name}_headers INTERFACE)
    target_sources(${name}_headers INTERFACE
        FILE_SET HEADERS BASE_DIRS "${CMAKE_CURRENT_SOURCE_DIR}/include" FILES ${arg_HEADERS})
    set_target_properties(${name}_headers PROPERTIES EXPORT_NAME ${name})
    add_library(ez80-plugins::${name} ALIAS ${name}_headers)
endfunction()

include(CheckLinkerFlag)

# ez80_write_if_changed(PATH CONTENT)
#
# Writes a generated build input only when its content changes.  The
# export lists below are link dependencies: rewritten at every configure,
# their new time stamp would relink every plug-in on every build.
function(ez80_write_if_changed path content)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${content}")
endfunction()

# GNU ld's and lld's options are used only where the linker takes them, so
# that a build with another linker (Apple's, say) still links; each is
# checked once per build tree.
if(NOT WIN32 AND NOT APPLE)
    set(probe_map "${CMAKE_BINARY_DIR}/CMakeFiles/ez80_probe.map")
    ez80_write_if_changed("${probe_map}" "{\n  global: main;\n  local: *;\n};\n")
    check_linker_flag(C "LINKER:--version-script=${probe_map}" EZ80_LINKER_VERSION_SCRIPT)
    check_linker_flag(C "LINKER:--as-needed" EZ80_LINKER_AS_NEEDED)
    check_linker_flag(C "LINKER:-z,now" EZ80_LINKER_Z_NOW)
    check_linker_flag(C "LINKER:-z,defs" EZ80_LINKER_Z_DEFS)
endif()

# ez80_add_plugin(NAME SOURCES src... EXPORTS name... [HEADERS target])
#
# A plug-in is a shared library that a host loads by file name.  It shows
# exactly the listed C names and nothing else, needs nothing at run time but
# the C library, and has no exceptions, RTTI or unwind tables to drag in the
# C++ runtime.  It includes its internals from beside its sources
# ("translate.h"), as a quoted include finds them, or by their path from
# the root; nothing adds its own folder to the include path.  HEADERS is
# the interface it implements (default ez80-plugins::NAME).
function(ez80_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADERS" "SOURCES;EXPORTS")
    if(NOT arg_HEADERS)
        set(arg_HEADERS ez80-plugins::${name})
    endif()
    add_library(${name} SHARED ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_HEADERS} ez80_defaults)
    set_target_properties(${name} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY "${EZ80_PLUGIN_DIR}"
        RUNTIME_OUTPUT_DIRECTORY "${EZ80_PLUGIN_DIR}")
    if(WIN32)
        # Hosts ask for pagewarden.dll, not libpagewarden.dll.
        set_target_properties(${name} PROPERTIES PREFIX "")
    endif()
    target_compile_options(${name} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics>")
    if(NOT EZ80_SANITIZE AND NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8))
        # On 64-bit Windows unwind data is part of the calling convention
        # (the system unwinder needs it for every frame that calls out), so
        # it stays there; it names no personality routine either way.
        target_compile_options(${name} PRIVATE -fno-asynchronous-unwind-tables)
    endif()

    if(APPLE)
        # Apple's linker takes the export list as C symbol names, which
        # carry a leading underscore there; everything else stays hidden.
        set(list "${CMAKE_CURRENT_BINARY_DIR}/${name}.exports")
        list(TRANSFORM arg_EXPORTS PREPEND "_" OUTPUT_VARIABLE apple_names)
        list(JOIN apple_names "\n" names)
        ez80_write_if_changed("${list}" "${names}\n")
        target_link_options(${name} PRIVATE "LINKER:-exported_symbols_list,${list}" "LINKER:-undefined,error")
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${list}")
    elseif(NOT WIN32)
        # A version script makes the export list exact even for symbols a
        # compiler or runtime might mark visible on its own.
        set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
        list(JOIN arg_EXPORTS "; " names)
        ez80_write_if_changed("${map}" "{\n  global: ${names};\n  local: *;\n};\n")
        if(EZ80_LINKER_VERSION_SCRIPT)
            target_link_options(${name} PRIVATE "LINKER:--version-script=${map}")
            set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${map}")
        endif()
        target_link_options(${name} PRIVATE
            $<$<BOOL:${EZ80_LINKER_AS_NEEDED}>:LINKER:--as-needed>
            $<$<BOOL:${EZ80_LINKER_Z_NOW}>:LINKER:-z,now>
            $<$<AND:$<BOOL:${EZ80_LINKER_Z_DEFS}>,$<NOT:$<BOOL:${EZ80_SANITIZE}>>>:LINKER:-z,defs>)
    else()
        # The module-definition file is the export list, by plain name: the
        # linker exports exactly these, undecorated on 32-bit x86 too (cdecl
        # names lose only their leading underscore there).  libgcc is linked
        # in statically, so no MinGW runtime DLL has to sit beside the
        # plug-in.
        set(def "${CMAKE_CURRENT_BINARY_DIR}/${name}.def")
        list(JOIN arg_EXPORTS "\n    " names)
        ez80_write_if_changed("${def}" "LIBRARY ${name}.dll\nEXPORTS\n    ${names}\n")
        target_sources(${name} PRIVATE "${def}")
        target_link_options(${name} PRIVATE
            -static-libgcc
            "LINKER:--no-undefined"
            "LINKER:--exclude-all-symbols")
    endif()
    # Link with the C driver: nothing of the C++ runtime is used, so none of
    # it is linked or named as needed.
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
endfunction()

# ez80_add_test_library(NAME SOURCES src... [DEFINES macro...] [LIBRARIES lib...])
#
# A hand-built library in plain C for the tests, built as another author
# would: only what its source marks for export is visible, the file has no
# lib prefix and sits beside the tests rather than among the plug-ins a
# host finds, and on Windows it needs no MinGW runtime DLL.
function(ez80_add_test_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINES;LIBRARIES")
    add_library(${name} SHARED ${arg_SOURCES})
    target_compile_definitions(${name} PRIVATE ${arg_DEFINES})
    target_compile_features(${name} PRIVATE c_std_11)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    set_target_properties(${name} PROPERTIES
        C_VISIBILITY_PRESET hidden
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    if(WIN32)
        target_link_options(${name} PRIVATE -static-libgcc)
    endif()
endfunction()

# ez80_add_plugin_tests(NAME SOURCES src... [TIMEOUT seconds])
#
# NAME_tests, a plug-in's own suite.  The tests load the plug-in by file name
# (NAME_PATH, in capitals) and read its object files (NAME_OBJECTS), so it
# is built first and never linked in.  TIMEOUT bounds each test, for a
# plug-in that may loop forever.
function(ez80_add_plugin_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES")
    string(TOUPPER "${name}" macro)
    add_executable(${name}_tests ${arg_SOURCES})
    target_link_libraries(${name}_tests PRIVATE contract contract_allocation_hooks testkit GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
        ${macro}_PATH="$<TARGET_FILE:${name}>"
        ${macro}_OBJECTS="$<TARGET_OBJECTS:${name}>")
    add_dependencies(${name}_tests ${name})
    set(properties PROPERTIES ${EZ80_IN_WHOLE_BINARY})
    if(arg_TIMEOUT)
        list(APPEND properties TIMEOUT ${arg_TIMEOUT})
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${properties})
    ez80_whole_binary_test(${name}_tests)
endfunction()
