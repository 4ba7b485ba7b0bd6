# Writes OUTPUT, a C++ source whose function FUNCTION (in namespace
# plughost, declared in HEADER) returns the bytes of INPUT: a data file
# built into the program.  The build runs it whenever INPUT changes.
foreach(var INPUT OUTPUT FUNCTION HEADER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "embed_file.cmake needs -D${var}=...")
    endif()
endforeach()
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen to a line (CMake's expressions have no {16}).
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
    "// Made by the build from ${name}; edit that file, not this one.\n"
    "#include \"${HEADER}\"\n"
    "\n"
    "namespace plughost {\n"
    "\n"
    "namespace {\n"
    "constexpr uint8_t kBytes[] = {\n"
    "    ${bytes}\n"
    "};\n"
    "}  // namespace\n"
    "\n"
    "std::span<const uint8_t> ${FUNCTION}() { return kBytes; }\n"
    "\n"
    "}  // namespace plughost\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
