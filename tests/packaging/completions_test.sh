#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each shell's completion of PROGRAM (tavrin, tavrin-receiver or tavrin-confirm), run in
# that shell (zsh interactive, on a pseudo-terminal), offers exactly the
# options of the program's help screen, short names and long; nothing for an
# option's value, by either of its names, but file names for a FILE. bash,
# zsh and fish must all be installed (dev.sh's TEST_PACKAGES): a shell that
# is missing fails the test.
#   completions_test.sh PROGRAM COMPLETIONS_DIR
source "$(dirname "$0")/lib.sh"
program=$1 dir=$(realpath "$2")
name=$(basename "$program")
for shell in bash zsh fish; do
  command -v "$shell" >/dev/null || fail "$shell is not installed, so its completion of $name is untested"
done

# "-i --ip <IP>", "--port <PORT>", "-h --help": each option's names and value.
help_options "$program" >"$scratch/options"
[ -s "$scratch/options" ] || fail "no option lines in the help screen of $program"
# Every name, short and long, in the help screen's order; the long ones.
sed 's/ <.*//' "$scratch/options" | tr ' ' '\n' >"$scratch/names"
grep -- '^--' "$scratch/names" >"$scratch/long"
# Each name of an option that takes a value, and its value: "-i <IP>".
while read -r -a words; do
  value=${words[-1]}
  [[ $value == \<* ]] || continue
  for option in "${words[@]::${#words[@]}-1}"; do echo "$option $value"; done
done <"$scratch/options" >"$scratch/valued"
[ -s "$scratch/valued" ] || fail "no option of $program takes a value"
# File names are offered from this directory.
mkdir "$scratch/cwd" && touch "$scratch/cwd/some-file"

# The cases, "LINE:WORDS": the command line typed, and the words that a TAB
# at its end must offer. Every long option; every name; nothing (or the
# file) after each name of an option that takes a value; cases of the
# program's own, each prefix matching one name alone even as a subsequence
# (fish 4, in Debian 13, also offers the names a typed word is scattered
# through: "--c" brings --from-call and --to-call beside --channel).
here=$(realpath "$(dirname "$0")")
{
  echo "$name --:$(paste -sd' ' "$scratch/long")"
  echo "$name -:$(paste -sd' ' "$scratch/names")"
  while read -r option value; do
    if [ "$value" = "<FILE>" ]; then echo "$name $option :some-file"; else echo "$name $option :"; fi
  done <"$scratch/valued"
  case $name in
    tavrin)
      printf '%s\n' 'tavrin --f:--from-call' 'tavrin --digis W:' 'tavrin -m hi --ch:--channel'
      ;;
    tavrin-receiver)
      printf '%s\n' 'tavrin-receiver --port-:--port-file' 'tavrin-receiver --hex --cou:--count'
      ;;
    tavrin-confirm)
      # A flag leaves the other options open, as --help and --version do not.
      printf '%s\n' 'tavrin-confirm --ack --hea:--heard' 'tavrin-confirm -v --tr:--tries'
      ;;
  esac
} >"$scratch/cases"
# The words of each line in one order, for the shells that sort them otherwise.
sorted() {
  local line
  while IFS= read -r line; do
    echo "${line%%:*}:$(tr ' ' '\n' <<<"${line#*:}" | LC_ALL=C sort | paste -sd' ')"
  done
}
sorted <"$scratch/cases" >"$scratch/cases.sorted"
sed 's/:.*//' "$scratch/cases" >"$scratch/lines"

# bash: in the help screen's order.
sed 's/ $/ <empty>/' "$scratch/lines" |
  (cd "$scratch/cwd" && bash --norc --noprofile "$here/bash_offers.sh" "$dir/$name.bash" "$name") >"$scratch/bash"
diff -u --label expected --label bash "$scratch/cases" "$scratch/bash" ||
  fail "bash completion of $name"
echo "ok: bash"

zsh -n "$dir/_$name" || fail "zsh cannot parse $dir/_$name"
(cd "$scratch/cwd" && timeout 60 zsh -f "$here/zsh_offers.zsh" "$dir" "$name") <"$scratch/lines" |
  sorted >"$scratch/zsh" || fail "zsh did not complete the lines (status $?)"
diff -u --label expected --label zsh "$scratch/cases.sorted" "$scratch/zsh" ||
  fail "zsh completion of $name"
echo "ok: zsh"

(cd "$scratch/cwd" && timeout 60 fish --no-config "$here/fish_offers.fish" "$dir/$name.fish") <"$scratch/lines" |
  sorted >"$scratch/fish" || fail "fish did not complete the lines (status $?)"
diff -u --label expected --label fish "$scratch/cases.sorted" "$scratch/fish" ||
  fail "fish completion of $name"
echo "ok: fish"
