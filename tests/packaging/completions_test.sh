#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each shell's completion of PROGRAM (tavrin or tavrin-receiver) loads in that
# shell and offers exactly the options of the program's help screen, short
# names and long; nothing for an option's value, by either of its names, but
# file names for a FILE. bash, zsh and fish must all be installed (dev.sh's
# TEST_PACKAGES): a shell that is missing fails the test.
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
grep -- '^--' "$scratch/names" >"$scratch/expected"
# Each name of an option that takes a value, and its value: "-i <IP>".
while read -r -a words; do
  value=${words[-1]}
  [[ $value == \<* ]] || continue
  for option in "${words[@]::${#words[@]}-1}"; do echo "$option $value"; done
done <"$scratch/options" >"$scratch/valued"
[ -s "$scratch/valued" ] || fail "no option of $program takes a value"
# File names are offered from this directory.
mkdir "$scratch/cwd" && touch "$scratch/cwd/some-file"

# bash: "$1" is the completion file; prints what it offers for each line
# given on standard input, as words separated by spaces, after a colon.
bash_offers() {
  (cd "$scratch/cwd" && bash --norc --noprofile -c '
    source "$1"
    function=$(complete -p "$2" | sed -n "s/^complete -F \([^ ]*\) .*/\1/p")
    [ -n "$function" ] || { echo "no completion function for $2"; exit 1; }
    while read -r -a COMP_WORDS; do
      [ "${COMP_WORDS[-1]}" = "<empty>" ] && COMP_WORDS[-1]=""
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      "$function"
      echo "${COMP_WORDS[*]}:${COMPREPLY[*]}"
    done' bash "$1" "$name")
}
# Every long option, every name, then nothing (or the file) after each name of
# an option that takes a value, then cases of the program's own.
{
  echo "$name --:$(paste -sd' ' "$scratch/expected")"
  echo "$name -:$(paste -sd' ' "$scratch/names")"
  while read -r option value; do
    if [ "$value" = "<FILE>" ]; then echo "$name $option :some-file"; else echo "$name $option :"; fi
  done <"$scratch/valued"
  case $name in
    tavrin)
      printf '%s\n' 'tavrin --f:--from-call' 'tavrin --digis W:' 'tavrin -m hi --c:--channel'
      ;;
    tavrin-receiver)
      printf '%s\n' 'tavrin-receiver --port-:--port-file' 'tavrin-receiver --hex --c:--count'
      ;;
  esac
} >"$scratch/bash.expected"
sed 's/:.*//; s/ $/ <empty>/' "$scratch/bash.expected" | bash_offers "$dir/$name.bash" >"$scratch/bash"
diff -u --label expected --label bash "$scratch/bash.expected" "$scratch/bash" ||
  fail "bash completion of $name"
echo "ok: bash"

zsh -n "$dir/_$name" || fail "zsh cannot parse $dir/_$name"
loaded=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[$2]' zsh "$dir" "$name")
[ "$loaded" = "_$name" ] || fail "zsh does not load _$name for $name (got '$loaded')"
# The names in the _arguments specs, their [descriptions] left out.
grep "^  '" "$dir/_$name" | sed 's/\[[^]]*\]//g' | grep -oE -- '-{1,2}[[:alpha:]][a-z0-9-]*' |
  sort -u >"$scratch/zsh"
diff -u --label help-screen --label "_$name" <(sort -u "$scratch/names") "$scratch/zsh" ||
  fail "zsh completion options"
echo "ok: zsh"

fish --no-config -c "source '$dir/$name.fish'; complete -C'$name -'" | cut -f1 | sort >"$scratch/fish"
diff -u --label help-screen --label "$name.fish" <(sort "$scratch/names") "$scratch/fish" ||
  fail "fish completion options"
while read -r option value; do
  offered=$(cd "$scratch/cwd" && fish --no-config -c "source '$dir/$name.fish'; complete -C'$name $option '")
  want=
  [ "$value" != "<FILE>" ] || want=some-file
  [ "$offered" = "$want" ] || fail "fish offers '$offered' for $option, not '$want'"
done <"$scratch/valued"
echo "ok: fish"
