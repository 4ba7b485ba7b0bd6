# CPack post-build script: makes every .deb again with dpkg-deb from its
# own unpacked tree, so that
#  - each package named in CPACK_EZ80_MULTIARCH_SAME gets the control field
#    "Multi-Arch: same", which CPack itself cannot write;
#  - the bytes do not depend on the build's umask: CPack stores its
#    staging folders' modes and gives its ar members the modes of its
#    temporary files, both as the umask left them.  The tree's modes are
#    set to what an install gives (folders and programs 0755, other files
#    0644), and dpkg-deb writes fixed ar modes, names in order, and every
#    time clamped to SOURCE_DATE_EPOCH (packaging/cpack_project_config.cmake
#    sets it where the environment does not).
# The files inside stay as CPack made them.
find_program(dpkg_deb dpkg-deb REQUIRED)
find_program(chmod chmod REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${deb}" NAME)
    if(NOT name MATCHES "\\.deb$")
        continue()
    endif()
    string(REGEX REPLACE "_.*" "" package "${name}")
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack/${package}")
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/repack")
    execute_process(COMMAND "${dpkg_deb}" -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    if(package IN_LIST CPACK_EZ80_MULTIARCH_SAME)
        file(READ "${tree}/DEBIAN/control" control)
        if(NOT control MATCHES "\nMulti-Arch:")
            string(STRIP "${control}" control)
            file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
        endif()
    endif()
    # X: search on folders, and execute only where some bit already gave
    # it, so the plug-ins (read by the loader, not executed) stay 0644.
    execute_process(COMMAND "${chmod}" -R "u+rwX,go+rX,go-w" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${dpkg_deb}" --root-owner-group -Zgzip --build "${tree}" "${deb}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
