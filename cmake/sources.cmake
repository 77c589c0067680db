# SPDX-License-Identifier: MIT
# The sources of the programs, for the main build and the fuzz build alike.
# Everything of tavrin but the process entry (src/main.cc) goes into the one
# library that the tool, the tests and the fuzz targets link.

get_filename_component(TAVRIN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)

set(TAVRIN_CORE_SOURCES
  util/frame_buffer.cc
  util/ip_address.cc
  util/run_error.cc
  util/utf8.cc
  agw/frame.cc
  deliver.cc
  message.cc
  process.cc
  run.cc
  cli/colour.cc
  cli/command.cc
  cli/parser.cc
  cli/similarity.cc
  cli/texts.cc
  cli/unicode_tables.cc
  cli/validators.cc
)
list(TRANSFORM TAVRIN_CORE_SOURCES PREPEND "${TAVRIN_SOURCE_DIR}/")
set(TAVRIN_ENTRY_SOURCE "${TAVRIN_SOURCE_DIR}/main.cc")
# tavrin-confirm's: the library its program and tests link, on top of the
# core, and its process entry.
set(TAVRIN_CONFIRM_SOURCES
  confirm/aprs.cc
  confirm/command.cc
  confirm/engine.cc
  confirm/engine_rules.cc
  confirm/monitor.cc
  confirm/session.cc
  confirm/statuses.cc
)
list(TRANSFORM TAVRIN_CONFIRM_SOURCES PREPEND "${TAVRIN_SOURCE_DIR}/")
set(TAVRIN_CONFIRM_ENTRY_SOURCE "${TAVRIN_SOURCE_DIR}/confirm/main.cc")

# The compile settings every build of the sources shares.
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
option(TAVRIN_WERROR "Turn compiler warnings into errors" OFF)
if(TAVRIN_WERROR)
  add_compile_options(-Werror)
endif()
# 64-bit file sizes and offsets on 32-bit targets too (32-bit ARM): standard
# input may be a file larger than 2 GiB. Nothing changes on 64-bit ones.
add_compile_definitions(_FILE_OFFSET_BITS=64)
# And a 64-bit time_t: the receiver's reports tell the time of day past
# 19 January 2038 too.
add_compile_definitions(_TIME_BITS=64)
# AddressSanitizer and UndefinedBehaviorSanitizer, for the sanitizer build
# and the fuzz targets; any finding ends the run.
set(TAVRIN_SANITIZER_COMPILE_OPTIONS
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(TAVRIN_SANITIZER_LINK_OPTIONS -fsanitize=address,undefined)

# The core library under `name`, its headers included from src/, and the
# version of project() in CMakeLists.txt as TAVRIN_VERSION (--version).
function(tavrin_core_library name)
  add_library(${name} STATIC ${TAVRIN_CORE_SOURCES})
  target_include_directories(${name} PUBLIC "${TAVRIN_SOURCE_DIR}")
  target_compile_definitions(${name} PUBLIC TAVRIN_VERSION="${tavrin_VERSION}")
endfunction()
