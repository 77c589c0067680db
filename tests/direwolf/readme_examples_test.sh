#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the README on the air. Direwolf gets the configuration of the
# README's Direwolf section (its one block with an AGWPORT line), with only
# its sound card swapped for a file (lib.sh). Then each example of the
# Examples section, a ```sh block followed by a ```text block, is run as
# written with the built tavrin first on PATH, against a fresh Direwolf,
# and the frames decoded from the audio must be the text block's lines, in
# order, in the monitor form "SRC>DST,DIGI...:info". Blocks of any other
# language are shown to the reader only. The Usage block must be the help
# screen of the built tool.
#
#   readme_examples_test.sh README TAVRIN SPLIT_WAV
#
# Needs root and the direwolf package (./dev.sh test installs it).
set -uo pipefail
DW_NAME=readme_examples
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || fail "usage: readme_examples_test.sh README TAVRIN SPLIT_WAV"
dw_isolate "$0" "$@"
README=$(realpath "$1")
TAVRIN=$(realpath "$2")
SPLIT_WAV=$(realpath "$3")
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

# Splits the README's section "## TITLE" into its fenced blocks, in order:
# blocks/TITLE-NN.LANG (LANG "none" for a fence without one).
split_blocks() {
  mkdir -p blocks
  awk -v title="$1" -v dir=blocks '
    /^## / { in_section = ($0 == "## " title); next }
    !in_section { next }
    fence && /^```$/ { fence = 0; close(file); next }
    fence { print > file; next }
    /^```/ {
      lang = substr($0, 4); if (lang == "") lang = "none"
      file = sprintf("%s/%s-%02d.%s", dir, title, ++n, lang); fence = 1
      printf "" > file
    }' "$README"
}

split_blocks Usage
split_blocks Direwolf
split_blocks Examples

usage=$(find blocks -maxdepth 1 -name 'Usage-*.text' | sort | head -n 1)
[ -n "$usage" ] || fail "the README's Usage section has no text block"
"$TAVRIN" --help >help.txt || fail "tavrin --help failed"
diff -u --label "README's Usage block" --label "tavrin --help" "$usage" help.txt >&2 ||
  fail "the README's Usage block is not the help screen"

mapfile -t confs < <(grep -l '^AGWPORT ' blocks/Direwolf-* 2>/dev/null)
[ ${#confs[@]} -eq 1 ] || fail "the README's Direwolf section must hold one block with an AGWPORT line"
port=$(sed -n 's/^AGWPORT \([0-9]*\)$/\1/p' "${confs[0]}")
[ -n "$port" ] || fail "cannot read the AGWPORT of the README's configuration"
dw_config_from "${confs[0]}" >direwolf.conf

mkdir -p bin
ln -s "$TAVRIN" bin/tavrin

# The examples in order, each an sh block and the text block after it.
mapfile -t blocks < <(ls "$DW_WORK"/blocks/Examples-* 2>/dev/null)
examples=0
failed=0
for ((i = 0; i < ${#blocks[@]}; i++)); do
  block=${blocks[$i]}
  case "$block" in
    *.sh) ;;
    *.text) fail "$(basename "$block"): a text block that follows no sh block" ;;
    *) continue ;;
  esac
  expected=${blocks[$((i + 1))]:-}
  [[ "$expected" == *.text ]] || fail "$(basename "$block"): an sh block not followed by a text block"
  i=$((i + 1))
  examples=$((examples + 1))
  name="example $examples"
  frames=$(grep -c . "$expected")

  { mkdir -p "run$examples" && cd "run$examples"; } || fail "cannot make run$examples"
  dw_start ../direwolf.conf "$port"
  PATH="$DW_WORK/bin:$PATH" timeout 30 sh -e "$block" </dev/null >sh.out 2>&1
  status=$?
  [ "$status" -eq 0 ] || dw_fail "$name exited $status: $(cat sh.out)"$'\n'"$(cat "$block")"
  # Then a moment longer, so a frame too many would show as well.
  dw_wait_transmitted "$frames" 10
  sleep 0.5
  dw_stop
  dw_decode "$SPLIT_WAV"
  dw_on_air >on-air.txt
  if ! diff -u --label "README, $name" --label "on the air" "$expected" on-air.txt >&2; then
    echo "readme_examples: $name differs from its text block:" >&2
    cat "$block" >&2
    failed=1
  fi
  cd "$DW_WORK" || fail "cannot enter $DW_WORK"
done
[ "$examples" -gt 0 ] || fail "the README's Examples section has no sh block"
[ "$failed" -eq 0 ] || fail "the frames on the air differ from the README (work directory $DW_WORK)"

cd / && rm -rf "$DW_WORK"
echo "readme_examples: $examples examples, each on the air as the README shows"
