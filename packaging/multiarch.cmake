# CPack post-build script: gives each Debian package named in
# CPACK_EZ80_MULTIARCH_SAME the control field "Multi-Arch: same", which
# CPack itself cannot write, by unpacking the .deb and building it again
# with dpkg-deb.  The files inside stay as CPack made them.
find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${deb}" NAME)
    string(REGEX REPLACE "_.*" "" package "${name}")
    if(NOT package IN_LIST CPACK_EZ80_MULTIARCH_SAME)
        continue()
    endif()
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/multiarch/${package}")
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/multiarch")
    execute_process(COMMAND "${dpkg_deb}" -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "\nMulti-Arch:")
        string(STRIP "${control}" control)
        file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
    endif()
    execute_process(COMMAND "${dpkg_deb}" --root-owner-group -Zgzip --build "${tree}" "${deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
