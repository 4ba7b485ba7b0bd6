# EZ80_RELEASE_DATE: the date of this release, YYYY-MM-DD, for the man
# pages' .TH lines.  It is the date of the latest entry of
# packaging/changelog (the first trailer line, " -- name <mail>  Thu, 24
# Dec 2026 06:00:00 +0000"), the day as its author wrote it.
#
# Never the time of the build, so that two builds of one source make the
# same pages.  SOURCE_DATE_EPOCH is not read: it stands for "now" where a
# tool would otherwise stamp the build time, and nothing here does; the
# page documents a release, whose date the changelog holds in the source
# itself.  dpkg-buildpackage sets SOURCE_DATE_EPOCH from this same entry,
# so a Debian build agrees anyway, and a date from the environment could
# not be seen changing by CMake, which would keep the one it first found.
set(ez80_changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
# A new entry configures again, so the pages follow it.
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ez80_changelog}")
file(STRINGS "${ez80_changelog}" ez80_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(ez80_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT ez80_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: its latest entry has no trailer line with a date "
                        "(\" -- name <mail>  Thu, 24 Dec 2026 06:00:00 +0000\"): '${ez80_trailer}'")
endif()
set(ez80_day "${CMAKE_MATCH_1}")
set(ez80_year "${CMAKE_MATCH_3}")
list(FIND ez80_months "${CMAKE_MATCH_2}" ez80_month)
if(ez80_month LESS 0 OR ez80_day LESS 1 OR ez80_day GREATER 31)
    message(FATAL_ERROR "packaging/changelog: '${ez80_trailer}' has no date that a month and day can be read from")
endif()
math(EXPR ez80_month "${ez80_month} + 1")
foreach(part ez80_month ez80_day)
    if(${part} LESS 10)
        string(REGEX REPLACE "^0?" "0" ${part} "${${part}}")
    endif()
endforeach()
set(EZ80_RELEASE_DATE "${ez80_year}-${ez80_month}-${ez80_day}")
