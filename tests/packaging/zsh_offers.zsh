# SPDX-License-Identifier: MIT
# zsh -f zsh_offers.zsh DIR NAME: completes each command line on standard
# input with the zsh completion of the command NAME in DIR (the file
# DIR/_NAME, loaded by compinit), as a TAB at its end would in an interactive
# zsh on a pseudo-terminal, and prints the line, a colon and the words
# offered, separated by spaces.
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
zpty -w shell "PS1='' RPROMPT=''"
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every word offered goes to the terminal as a line "<offer>WORD...", and the
# end of each completion as "<done>"; the commands spell the markers in two
# pieces, so that the shell's echo of them is not taken for them.
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a offered
  builtin compadd -A offered "$@"
  (( $#offered )) && print -r -- "<""offer>${(j: :)offered}"
  builtin compadd "$@"
}'
zpty -w shell '_offers_done() { print -r -- "<""done>"; }'
zpty -w shell 'print -r -- "<""ready>"'
zpty -r shell out '*<ready>*' || exit 1
while IFS= read -r line; do
  # The completion system empties comppostfuncs after each completion.
  zpty -w shell 'comppostfuncs=(_offers_done)'
  zpty -w -n shell "$line"$'\t'
  offered=()
  while zpty -r shell out; do
    [[ $out == *'<done>'* ]] && break
    [[ $out == *'<offer>'* ]] && offered+=(${=${out##*<offer>}//$'\r'/})
  done
  print -r -- "$line:${(j: :)offered}"
  zpty -w -n shell $'\C-u'  # the line emptied for the next one
done
zpty -d shell
