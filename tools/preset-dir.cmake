# SPDX-License-Identifier: MIT
# Prints the build directory of a configure preset, as CMakePresets.json
# gives it (its binaryDir, or the one it inherits), relative to the top of
# the source tree:
#   cmake -D PRESET=NAME -P tools/preset-dir.cmake
# so that no script restates the presets' rule (tools/build-lib.sh: preset_dir).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/presets.cmake)
if(NOT PRESET)
  message(FATAL_ERROR "usage: cmake -D PRESET=NAME -P tools/preset-dir.cmake")
endif()
tavrin_preset(configurePresets ${PRESET} dir binaryDir)
if(NOT dir)
  message(FATAL_ERROR "CMakePresets.json: no configure preset ${PRESET} with a binaryDir")
endif()
string(REPLACE "\${sourceDir}" "${TAVRIN_SOURCE_DIR}" dir "${dir}")
string(REPLACE "\${presetName}" "${PRESET}" dir "${dir}")
file(RELATIVE_PATH dir ${TAVRIN_SOURCE_DIR} ${dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${dir}")
