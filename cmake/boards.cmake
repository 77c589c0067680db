# SPDX-License-Identifier: MIT
# The board table, cmake/boards.txt, for CMake:
#   tavrin_boards(OUT)            OUT: the names of its rows, in order
#   tavrin_board(NAME PREFIX)     sets PREFIX_NAME, PREFIX_PRESET, PREFIX_ARCH,
#                                 PREFIX_DEBS, PREFIX_TRIPLET, PREFIX_EMULATOR,
#                                 PREFIX_CPUS, PREFIX_MACHINE, PREFIX_CHECK and
#                                 PREFIX_PACKAGES of row NAME in the caller (the
#                                 space-separated fields as lists); fails for a
#                                 name not in the table
# Included by the toolchain file, which CMake reads before project(): it uses
# no project variable.

set(TAVRIN_BOARD_TABLE ${CMAKE_CURRENT_LIST_DIR}/boards.txt)
set(TAVRIN_BOARD_FIELDS NAME PRESET ARCH DEBS TRIPLET EMULATOR CPUS MACHINE CHECK PACKAGES)

# The rows, each a list of its fields (the "|" between them become ";").
function(_tavrin_board_rows out)
  file(STRINGS ${TAVRIN_BOARD_TABLE} lines REGEX "^[^#]")
  set(rows "")
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    list(LENGTH TAVRIN_BOARD_FIELDS want)
    if(NOT count EQUAL want)
      message(FATAL_ERROR "${TAVRIN_BOARD_TABLE}: ${count} fields, not ${want}: ${line}")
    endif()
    list(TRANSFORM fields STRIP)
    list(JOIN fields "|" row)
    list(APPEND rows "${row}")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

function(tavrin_boards out)
  _tavrin_board_rows(rows)
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "\\|.*" "" name "${row}")
    list(APPEND names ${name})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(tavrin_board name prefix)
  _tavrin_board_rows(rows)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 first)
    if(first STREQUAL name)
      foreach(field IN LISTS TAVRIN_BOARD_FIELDS)
        list(POP_FRONT fields value)
        if(value STREQUAL "-")
          set(value "")
        endif()
        if(NOT field STREQUAL MACHINE)
          separate_arguments(value UNIX_COMMAND "${value}")
        endif()
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no board ${name} in ${TAVRIN_BOARD_TABLE}")
endfunction()
