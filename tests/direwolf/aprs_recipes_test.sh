#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the APRS cookbook (doc/aprs.md) on the air and through two APRS
# decoders. Each recipe, a ```sh block with its ```text block of frames, its
# ```text decode_aprs block and its ```text js-aprs-fap block, runs as the
# README's examples do (lib.sh) against Direwolf configured as the README's
# Direwolf section says for one radio (ACHANNELS 1); then Direwolf's
# decode_aprs reads the frames decoded from the audio and must print the
# decode_aprs block, and js-aprs-fap (pinned in aprs-parser/) must read the
# fields of the js-aprs-fap block. A recipe that sends an APRS message runs
# again with the callsign K1AB, two characters shorter than N0CALL, and
# must give the same with that callsign (lib.sh, dw_run_examples).
#
# The sensor recipe reads a board at 48.3 degrees C, then an empty reading,
# for which it must fail and send nothing: a tmpfs on /sys/class/thermal,
# in this test's own mount namespace. The recipes' waits last at most 1 s
# here. The addressee of a message with a number acknowledges it, played into
# Direwolf's receiver (lib.sh, dw_acks_from_addressees).
#
# The recipes' clock (date) and js-aprs-fap's are pinned to one instant,
# RECIPES_NOW: the recipes write the time they are sent into their frames,
# and the parser places a timestamp of a day and a time of day in a month by
# its clock, so that with the machine's clock its answer would change with
# today's date and the time of day.
#
#   aprs_recipes_test.sh README COOKBOOK TAVRIN SPLIT_WAV PARSER_DIR TAVRIN_CONFIRM PLAY_UDP
#
# TAVRIN_RECIPE=TITLE runs only the recipe of the cookbook's section TITLE
# ("## Mic-E": TAVRIN_RECIPE=Mic-E), and of the checks of every recipe only
# those that concern it.
#
# PARSER_DIR holds the decoder's package.json, package-lock.json and
# fields.js, and the package in its node_modules, which ./dev.sh setup
# installs: the test itself reaches no registry. Needs root, the direwolf
# package and nodejs (./dev.sh setup installs them).
set -uo pipefail
DW_NAME=aprs_recipes
source "$(dirname "$0")/lib.sh"

[ $# -eq 7 ] || fail "usage: aprs_recipes_test.sh README COOKBOOK TAVRIN SPLIT_WAV PARSER_DIR TAVRIN_CONFIRM PLAY_UDP"
command -v decode_aprs >/dev/null || fail "decode_aprs is not installed (the direwolf package has it)"
command -v node >/dev/null || fail "nodejs is not installed"
[ -f "$5/node_modules/js-aprs-fap/package.json" ] ||
  fail "js-aprs-fap is not installed in $5/node_modules (./dev.sh setup installs it)"
dw_isolate "$0" "$@"
README=$(realpath "$1")
COOKBOOK=$(realpath "$2")
TAVRIN=$(realpath "$3")
SPLIT_WAV=$(realpath "$4")
DW_APRS_FIELDS=$(realpath "$5/fields.js")
DW_APRS_PARSER=$(realpath "$5")
CONFIRM=$(realpath "$6")
DW_PLAY_UDP=$(realpath "$7")
# 24 December 2026, 12:30 UTC: the cookbook's frames show this instant.
RECIPES_NOW=1798115400
DW_APRS_NOW=$RECIPES_NOW
DW_AUDIO_PORT=7355
DW_OTHER_CALL=K1AB
DW_ONLY=${TAVRIN_RECIPE:-}
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

temperature=/sys/class/thermal/thermal_zone0/temp
{ mount -t tmpfs tmpfs /sys/class/thermal && mkdir "${temperature%/*}" && echo 48312 >"$temperature"; } ||
  fail "cannot give the board a temperature"

dw_readme_config "$README" 1 >direwolf.conf
DW_BIN=$DW_WORK/bin
mkdir -p "$DW_BIN" && ln -s "$TAVRIN" "$DW_BIN/tavrin" && ln -s "$CONFIRM" "$DW_BIN/tavrin-confirm"
cat >"$DW_BIN/sleep" <<'SLEEP'
#!/bin/sh
case $1 in 0 | 0.* | 1) exec /bin/sleep "$1" ;; *) exec /bin/sleep 1 ;; esac
SLEEP
cat >"$DW_BIN/date" <<DATE
#!/bin/sh
exec /bin/date -d @$RECIPES_NOW "\$@"
DATE
chmod +x "$DW_BIN/sleep" "$DW_BIN/date"

markdown_blocks "$COOKBOOK" '*' recipes
# The recipes that pad an addressee share one function, written the same in
# each of them.
padders=$(grep -l '^aprs_message() {' recipes/*.sh | while read -r recipe; do
  sed -n '/^aprs_message() {/,/^}/p' "$recipe" | md5sum
done | sort -u | wc -l)
[ "$padders" -eq 1 ] || fail "the recipes' aprs_message functions differ ($padders versions)"
dw_run_examples recipes direwolf.conf "$SPLIT_WAV"
if [ -n "$DW_ONLY" ] && [ "$DW_EXAMPLES" -eq 0 ]; then
  fail "no recipe is titled \"$DW_ONLY\"; TAVRIN_RECIPE may be one of:$(printf '\n  %s' "${DW_TITLES[@]}")"
fi
[ "$DW_EXAMPLES" -gt 0 ] || fail "the cookbook has no sh block"
[ "$DW_INTERPRETED" -eq "$DW_EXAMPLES" ] ||
  fail "$((DW_EXAMPLES - DW_INTERPRETED)) of the $DW_EXAMPLES recipes have no decode_aprs block for Direwolf" \
    "$DW_VERSION:"$'\n'"$(cat no-decode_aprs)"
[ "$DW_PARSED" -eq "$DW_EXAMPLES" ] ||
  fail "$((DW_EXAMPLES - DW_PARSED)) of the $DW_EXAMPLES recipes have no js-aprs-fap block:"$'\n'"$(cat no-js-aprs-fap)"
[ "$DW_RERUN" -gt 0 ] || [ -n "$DW_ONLY" ] || fail "no recipe sends an APRS message"

# The sensor recipe with nothing to read: a failure, and nothing on the air.
sensor_title='A beacon from a sensor'
sensor_with_empty_reading() {
  local sensor status sent
  sensor=$(awk -v title="$sensor_title" '$0 ~ /^[0-9]+ / && substr($0, 4) == title { print $1 }' recipes/titles |
    while read -r number; do [ -f "recipes/$number.sh" ] && { echo "$PWD/recipes/$number.sh"; break; }; done)
  [ -n "$sensor" ] || fail "the cookbook has no sh block under \"$sensor_title\""
  : >"$temperature"
  { mkdir empty-reading && cd empty-reading; } || fail "cannot make empty-reading"
  dw_start ../direwolf.conf "$DW_PORT"
  PATH="$DW_BIN:$PATH" timeout 30 sh -e "$sensor" </dev/null >sh.out 2>&1
  status=$?
  sleep 1
  sent=$(dw_transmitted)
  dw_stop
  { [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; } ||
    dw_fail "the sensor recipe with an empty reading exited $status: $(cat sh.out)"
  [ "$sent" -eq 0 ] || dw_fail "the sensor recipe with an empty reading sent $sent frames"
  cd "$DW_WORK" || fail "cannot enter $DW_WORK"
  sensor_checked=1
}
if [ -z "$DW_ONLY" ] || [ "$DW_ONLY" = "$sensor_title" ]; then sensor_with_empty_reading; fi

[ "$DW_FAILED" -eq 0 ] || fail "the cookbook differs from what went on the air or from its decoders (work directory $DW_WORK)"

cd / && rm -rf "${DW_WORK:?}"
summary="aprs_recipes: ${DW_ONLY:+the recipe \"$DW_ONLY\" alone: }$DW_EXAMPLES recipes, each on the air and read by"
summary+=" decode_aprs and js-aprs-fap as the cookbook shows; $DW_RERUN with the callsign $DW_OTHER_CALL as well"
echo "$summary${sensor_checked:+; the sensor recipe refuses an empty reading}"
