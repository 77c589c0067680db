#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the APRS cookbook (doc/aprs.md) on the air and through a real APRS
# decoder. Each recipe, a ```sh block with its ```text block of frames and
# its ```text decode_aprs block, runs as the README's examples do (lib.sh)
# against Direwolf configured as the README's Direwolf section says; then
# Direwolf's decode_aprs reads the frames decoded from the audio, and each
# line of the decode_aprs block must begin one of its lines, in order.
# The sensor recipe reads a board at 48.3 degrees C: a tmpfs on
# /sys/class/thermal, in this test's own mount namespace.
#
#   aprs_recipes_test.sh README COOKBOOK TAVRIN SPLIT_WAV
#
# Needs root and the direwolf package (./dev.sh test installs it).
set -uo pipefail
DW_NAME=aprs_recipes
source "$(dirname "$0")/lib.sh"

[ $# -eq 4 ] || fail "usage: aprs_recipes_test.sh README COOKBOOK TAVRIN SPLIT_WAV"
command -v decode_aprs >/dev/null || fail "decode_aprs is not installed (the direwolf package has it)"
dw_isolate "$0" "$@"
README=$(realpath "$1")
COOKBOOK=$(realpath "$2")
TAVRIN=$(realpath "$3")
SPLIT_WAV=$(realpath "$4")
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

{ mount -t tmpfs tmpfs /sys/class/thermal && mkdir /sys/class/thermal/thermal_zone0 &&
  echo 48312 >/sys/class/thermal/thermal_zone0/temp; } || fail "cannot give the board a temperature"

dw_readme_config "$README" >direwolf.conf
DW_BIN=$DW_WORK/bin
mkdir -p "$DW_BIN" && ln -s "$TAVRIN" "$DW_BIN/tavrin"

dw_split_blocks "$COOKBOOK" '*' recipes
dw_run_examples recipes direwolf.conf "$SPLIT_WAV"
[ "$DW_EXAMPLES" -gt 0 ] || fail "the cookbook has no sh block"
[ "$DW_INTERPRETED" -eq "$DW_EXAMPLES" ] ||
  fail "$((DW_EXAMPLES - DW_INTERPRETED)) of the $DW_EXAMPLES recipes have no decode_aprs block for Direwolf $DW_VERSION"
[ "$DW_FAILED" -eq 0 ] || fail "the cookbook differs from what went on the air or from decode_aprs (work directory $DW_WORK)"

cd / && rm -rf "$DW_WORK"
echo "aprs_recipes: $DW_EXAMPLES recipes, each on the air and decoded by decode_aprs as the cookbook shows"
