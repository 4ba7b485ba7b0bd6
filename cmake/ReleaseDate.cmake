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

# EZ80_RELEASE_EPOCH: the same entry's time in seconds since 1970 (UTC),
# what the packages take as SOURCE_DATE_EPOCH when the environment sets
# none (packaging/cpack_project_config.cmake), so that the files' times in
# two builds' .debs agree.  Days from the civil date as in Howard Hinnant's
# days_from_civil, in CMake's integer arithmetic.
if(NOT ez80_trailer MATCHES " ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "packaging/changelog: '${ez80_trailer}' has no time and zone (\"06:00:00 +0000\")")
endif()
math(EXPR ez80_zone "(${CMAKE_MATCH_4}1) * ((1${CMAKE_MATCH_5} - 100) * 3600 + (1${CMAKE_MATCH_6} - 100) * 60)")
math(EXPR ez80_seconds "(1${CMAKE_MATCH_1} - 100) * 3600 + (1${CMAKE_MATCH_2} - 100) * 60 + (1${CMAKE_MATCH_3} - 100)")
math(EXPR ez80_m "1${ez80_month} - 100")
math(EXPR ez80_d "1${ez80_day} - 100")
set(ez80_y "${ez80_year}")
if(ez80_m LESS_EQUAL 2)
    math(EXPR ez80_y "${ez80_y} - 1")
    math(EXPR ez80_m "${ez80_m} + 9")
else()
    math(EXPR ez80_m "${ez80_m} - 3")
endif()
math(EXPR ez80_era "${ez80_y} / 400")
math(EXPR ez80_yoe "${ez80_y} - ${ez80_era} * 400")
math(EXPR ez80_doy "(153 * ${ez80_m} + 2) / 5 + ${ez80_d} - 1")
math(EXPR ez80_days "${ez80_era} * 146097 + ${ez80_yoe} * 365 + ${ez80_yoe} / 4 - ${ez80_yoe} / 100 + ${ez80_doy} - 719468")
math(EXPR EZ80_RELEASE_EPOCH "${ez80_days} * 86400 + ${ez80_seconds} - ${ez80_zone}")
