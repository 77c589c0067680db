# SPDX-License-Identifier: MIT
# The date of the manual pages, as "December 2026": the month of
# TAVRIN_RELEASE_DATE (YYYY-MM-DD, CMakeLists.txt), the release's day. The
# pages take it as @TAVRIN_MAN_DATE@.
if(NOT TAVRIN_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([01][0-9])-[0-3][0-9]$")
  message(FATAL_ERROR "TAVRIN_RELEASE_DATE is '${TAVRIN_RELEASE_DATE}', not YYYY-MM-DD")
endif()
set(year ${CMAKE_MATCH_1})
math(EXPR month "${CMAKE_MATCH_2} - 1")
set(months January February March April May June July August September October November December)
list(LENGTH months count)
if(month LESS 0 OR month GREATER_EQUAL count)
  message(FATAL_ERROR "TAVRIN_RELEASE_DATE is '${TAVRIN_RELEASE_DATE}': no month ${CMAKE_MATCH_2}")
endif()
list(GET months ${month} month)
set(TAVRIN_MAN_DATE "${month} ${year}")
