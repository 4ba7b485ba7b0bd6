# Read by cpack before each package is made.  A Debian package's summary is
# the first line of its own description; CPack would put the one project
# summary in front of all three descriptions, so that every package showed
# the same summary in apt and dpkg.  The zips keep the project summary.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()

# The files' times in the archives: SOURCE_DATE_EPOCH where the build's
# environment sets it (dpkg-buildpackage does, from the changelog), else the
# time of packaging/changelog's latest entry, so that two builds of one
# source give the same bytes.  CPack's archives and dpkg-deb (which
# packaging/multiarch.cmake runs) both read it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_EZ80_SOURCE_DATE_EPOCH}")
endif()
