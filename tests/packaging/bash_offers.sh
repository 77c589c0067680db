#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash_offers.sh FILE NAME: completes the last word of each command line on
# standard input with the bash completion FILE of the command NAME, as a TAB
# there would, and prints the line, a colon and the words offered, separated
# by spaces. A last word "<empty>" stands for an empty one (TAB after a space).
# shellcheck source=/dev/null # the completion under test
source "$1"
function=$(complete -p "$2" | sed -n 's/^complete -F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "no completion function for $2"; exit 1; }
while read -r -a COMP_WORDS; do
  [ "${COMP_WORDS[-1]}" = "<empty>" ] && COMP_WORDS[-1]=""
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  "$function"
  echo "${COMP_WORDS[*]}:${COMPREPLY[*]}"
done
