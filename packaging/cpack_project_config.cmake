# Read by cpack before each package is made.  A Debian package's summary is
# the first line of its own description; CPack would put the one project
# summary in front of all three descriptions, so that every package showed
# the same summary in apt and dpkg.  The zips keep the project summary.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
