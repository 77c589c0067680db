#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the README on the air. Direwolf gets the configuration of the
# README's Direwolf section, with only its sound card swapped for a file
# (lib.sh). Then each example of the sections A first send, A confirmed
# send and Examples, a ```sh block
# followed by a ```text block, is run as written with the built tavrin and
# tavrin-confirm first on PATH, against a fresh Direwolf, and the frames decoded from the audio
# must be the text block's lines, in order. Blocks of any other language are
# shown to the reader only. (The Usage block is checked against the help
# screen by the packaging test readme_options.)
#
#   readme_examples_test.sh README TAVRIN TAVRIN_CONFIRM SPLIT_WAV
#
# Needs root and the direwolf package (./dev.sh test installs it).
set -uo pipefail
DW_NAME=readme_examples
source "$(dirname "$0")/lib.sh"

[ $# -eq 4 ] || fail "usage: readme_examples_test.sh README TAVRIN TAVRIN_CONFIRM SPLIT_WAV"
dw_isolate "$0" "$@"
README=$(realpath "$1")
TAVRIN=$(realpath "$2")
TAVRIN_CONFIRM=$(realpath "$3")
SPLIT_WAV=$(realpath "$4")
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

dw_readme_config "$README" 2 >direwolf.conf
DW_BIN=$DW_WORK/bin
mkdir -p "$DW_BIN" && ln -s "$TAVRIN" "$DW_BIN/tavrin" && ln -s "$TAVRIN_CONFIRM" "$DW_BIN/tavrin-confirm"

markdown_blocks "$README" "A first send|A confirmed send|Examples" examples
dw_run_examples examples direwolf.conf "$SPLIT_WAV"
[ "$DW_EXAMPLES" -gt 0 ] || fail "the README's Examples section has no sh block"
[ "$DW_FAILED" -eq 0 ] || fail "the frames on the air differ from the README (work directory $DW_WORK)"

cd / && rm -rf "${DW_WORK:?}"
echo "readme_examples: $DW_EXAMPLES examples, each on the air as the README shows"
