#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each shell's completion loads in that shell and offers exactly the long
# options of the help screen, and nothing for an option's value. zsh and fish
# are tried only where installed.
#   completions_test.sh TAVRIN COMPLETIONS_DIR
source "$(dirname "$0")/lib.sh"
tavrin=$1 dir=$2

help_options "$tavrin" | awk '{ print $2 }' >"$scratch/expected"
[ -s "$scratch/expected" ] || fail "no option lines in the help screen of $tavrin"

# bash: "$1" is the completion file; prints what it offers for each line
# given on standard input, as words separated by spaces, after a space.
bash_offers() {
  bash --norc --noprofile -c '
    source "$1"
    complete -p tavrin
    while read -r -a COMP_WORDS; do
      [ "${COMP_WORDS[-1]}" = "<empty>" ] && COMP_WORDS[-1]=""
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      _tavrin
      echo "${COMP_WORDS[*]}:${COMPREPLY[*]}"
    done' bash "$1"
}
bash_offers "$dir/tavrin.bash" >"$scratch/bash" <<'CASES'
tavrin --
tavrin --f
tavrin -i <empty>
tavrin --digis W
tavrin -m hi --c
CASES
cat >"$scratch/bash.expected" <<CASES
complete -F _tavrin tavrin
tavrin --:$(tr '\n' ' ' <"$scratch/expected" | sed 's/ $//')
tavrin --f:--from-call
tavrin -i :
tavrin --digis W:
tavrin -m hi --c:--channel
CASES
diff -u --label expected --label bash "$scratch/bash.expected" "$scratch/bash" ||
  fail "bash completion"
echo "ok: bash"

if command -v zsh >/dev/null; then
  zsh -n "$dir/_tavrin" || fail "zsh cannot parse $dir/_tavrin"
  loaded=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[tavrin]' zsh "$dir")
  [ "$loaded" = _tavrin ] || fail "zsh does not load _tavrin for tavrin (got '$loaded')"
  grep -oE -- '--[a-z-]+' "$dir/_tavrin" | sort -u >"$scratch/zsh"
  diff -u <(sort "$scratch/expected") "$scratch/zsh" || fail "zsh completion options"
  echo "ok: zsh"
else
  echo "skipped: zsh is not installed"
fi

if command -v fish >/dev/null; then
  fish --no-config -c "source '$dir/tavrin.fish'; complete -C'tavrin --'" |
    cut -f1 | sort >"$scratch/fish"
  diff -u <(sort "$scratch/expected") "$scratch/fish" || fail "fish completion options"
  offered=$(fish --no-config -c "source '$dir/tavrin.fish'; complete -C'tavrin --ip '")
  [ -z "$offered" ] || fail "fish offers values for --ip: $offered"
  echo "ok: fish"
else
  echo "skipped: fish is not installed"
fi
