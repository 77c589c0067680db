#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each shell's completion of PROGRAM (tavrin or tavrin-receiver) loads in that
# shell and offers exactly the long options of the program's help screen;
# nothing for an option's value, but file names for a FILE. zsh and fish are
# tried only where installed.
#   completions_test.sh PROGRAM COMPLETIONS_DIR
source "$(dirname "$0")/lib.sh"
program=$1 dir=$(realpath "$2")
name=$(basename "$program")

# "--port <PORT>" lines: each option's long name and value name.
help_options "$program" | grep -oE -- '--[a-z0-9-]+( <[A-Z_]+>)?' >"$scratch/options"
[ -s "$scratch/options" ] || fail "no option lines in the help screen of $program"
cut -d' ' -f1 "$scratch/options" >"$scratch/expected"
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
# Every long option, then nothing (or the file) after each option that takes
# a value, then cases of the program's own.
{
  echo "$name --:$(tr '\n' ' ' <"$scratch/expected" | sed 's/ $//')"
  while read -r option value; do
    [ -n "$value" ] || continue
    if [ "$value" = "<FILE>" ]; then echo "$name $option :some-file"; else echo "$name $option :"; fi
  done <"$scratch/options"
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

if command -v zsh >/dev/null; then
  zsh -n "$dir/_$name" || fail "zsh cannot parse $dir/_$name"
  loaded=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[$2]' zsh "$dir" "$name")
  [ "$loaded" = "_$name" ] || fail "zsh does not load _$name for $name (got '$loaded')"
  grep -oE -- '--[a-z0-9-]+' "$dir/_$name" | sort -u >"$scratch/zsh"
  diff -u <(sort "$scratch/expected") "$scratch/zsh" || fail "zsh completion options"
  echo "ok: zsh"
else
  echo "skipped: zsh is not installed"
fi

if command -v fish >/dev/null; then
  fish --no-config -c "source '$dir/$name.fish'; complete -C'$name --'" |
    cut -f1 | sort >"$scratch/fish"
  diff -u <(sort "$scratch/expected") "$scratch/fish" || fail "fish completion options"
  while read -r option value; do
    [ -n "$value" ] || continue
    offered=$(cd "$scratch/cwd" && fish --no-config -c "source '$dir/$name.fish'; complete -C'$name $option '")
    want=
    [ "$value" != "<FILE>" ] || want=some-file
    [ "$offered" = "$want" ] || fail "fish offers '$offered' for $option, not '$want'"
  done <"$scratch/options"
  echo "ok: fish"
else
  echo "skipped: fish is not installed"
fi
