# SPDX-License-Identifier: MIT
# The date of the manual pages, as "December 2026": the month of the latest
# entry of debian/changelog, the release's date, read when CMake configures
# (and again whenever the changelog changes). The pages take it as
# @TAVRIN_MAN_DATE@.
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} trailers REGEX "^ -- ")
list(GET trailers 0 trailer)
# " -- NAME <EMAIL>  Thu, 24 Dec 2026 05:00:00 +0000"
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], [ 0-9]?[0-9] ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${changelog}: no date in the first entry's trailer line: ${trailer}")
endif()
set(year ${CMAKE_MATCH_2})
set(abbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(months January February March April May June July August September October November December)
list(FIND abbreviations ${CMAKE_MATCH_1} month)
if(month EQUAL -1)
  message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_1} in the first entry's trailer line")
endif()
list(GET months ${month} month)
set(TAVRIN_MAN_DATE "${month} ${year}")
