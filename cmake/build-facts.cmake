# SPDX-License-Identifier: MIT
# build-facts.sh of the build directory: what the scripts know of this build,
# for them to source (tools/build-lib.sh: build_facts), instead of reading
# CMakeCache.txt or CMakeLists.txt:
#   TAVRIN_VERSION        the version of project()
#   TAVRIN_BOARD          the row of cmake/boards.txt it is for; empty for a
#                         build for this machine alone (release, asan)
#   TAVRIN_EMULATOR_CPU   the processor model its tests run as, or empty
#   TAVRIN_EMULATOR_LINE  the emulator command line its programs run under
#                         on this machine, words separated by spaces, or empty
#   TAVRIN_TOOL, TAVRIN_RECEIVER   the programs it builds
#   TAVRIN_MAN_DIR        where it writes the manual pages
# The program paths are the targets' files, known once the build is
# generated, so the file is written then.

# A shell word that stands for TEXT as it is.
function(tavrin_shell_word text out)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

set(emulator_line "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator_line)
endif()
set(facts "# Written by cmake/build-facts.cmake when the build is generated.\n")
foreach(fact
    "TAVRIN_VERSION|${PROJECT_VERSION}"
    "TAVRIN_BOARD|${TAVRIN_BOARD}"
    "TAVRIN_EMULATOR_CPU|${TAVRIN_EMULATOR_CPU}"
    "TAVRIN_EMULATOR_LINE|${emulator_line}"
    "TAVRIN_TOOL|$<TARGET_FILE:tavrin>"
    "TAVRIN_RECEIVER|$<TARGET_FILE:tavrin-receiver>"
    "TAVRIN_MAN_DIR|${PROJECT_BINARY_DIR}/man")
  string(REGEX MATCH "^[^|]*" name "${fact}")
  string(REGEX REPLACE "^[^|]*\\|" "" value "${fact}")
  tavrin_shell_word("${value}" word)
  string(APPEND facts "${name}=${word}\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/build-facts.sh CONTENT "${facts}")
