# SPDX-License-Identifier: MIT
# CMakePresets.json read from a CMake script (tools/preset-dir.cmake, the
# test board_table):
#   tavrin_presets(KIND OUT)              OUT: the names of the KIND presets
#                                         (configurePresets, buildPresets, testPresets)
#   tavrin_preset(KIND NAME OUT KEY...)   OUT: the value at KEY... of preset NAME,
#                                         or of the first preset it inherits
#                                         that has one (depth first, as CMake
#                                         does); OUT-NOTFOUND if none has it
# A cache variable given as {"type": ..., "value": ...} reads as its value.

get_filename_component(TAVRIN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(READ ${TAVRIN_SOURCE_DIR}/CMakePresets.json TAVRIN_PRESETS_JSON)

function(tavrin_presets kind out)
  set(names "")
  string(JSON count ERROR_VARIABLE none LENGTH "${TAVRIN_PRESETS_JSON}" ${kind})
  if(NOT none AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${TAVRIN_PRESETS_JSON}" ${kind} ${i} name)
      list(APPEND names ${name})
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(tavrin_preset kind name out)
  set(keys ${ARGN})
  tavrin_presets(${kind} names)
  list(FIND names "${name}" i)
  if(i LESS 0)
    set(${out} ${out}-NOTFOUND PARENT_SCOPE)
    return()
  endif()
  string(JSON value ERROR_VARIABLE none GET "${TAVRIN_PRESETS_JSON}" ${kind} ${i} ${keys})
  if(NOT none)
    string(JSON type ERROR_VARIABLE none TYPE "${TAVRIN_PRESETS_JSON}" ${kind} ${i} ${keys})
    if(type STREQUAL OBJECT)
      string(JSON value GET "${TAVRIN_PRESETS_JSON}" ${kind} ${i} ${keys} value)
    endif()
    set(${out} "${value}" PARENT_SCOPE)
    return()
  endif()
  # One name, or a JSON array of names.
  string(JSON inherits ERROR_VARIABLE none GET "${TAVRIN_PRESETS_JSON}" ${kind} ${i} inherits)
  if(none)
    set(${out} ${out}-NOTFOUND PARENT_SCOPE)
    return()
  endif()
  set(parents ${inherits})
  if(inherits MATCHES "^\\[")
    set(parents "")
    string(JSON count LENGTH "${inherits}")
    math(EXPR last "${count} - 1")
    foreach(j RANGE ${last})
      string(JSON parent GET "${inherits}" ${j})
      list(APPEND parents ${parent})
    endforeach()
  endif()
  foreach(parent IN LISTS parents)
    tavrin_preset(${kind} ${parent} value ${keys})
    if(value)
      set(${out} "${value}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${out}-NOTFOUND PARENT_SCOPE)
endfunction()
