# SPDX-License-Identifier: MIT
# bash completion for tavrin-confirm. Completes option names only: the values
# (addresses, ports, callsigns, messages) have nothing useful to offer, and
# no file names are offered for them.
# Made from the option table (src/confirm/command.h) by tools/options/; edit that
# and run: cmake --build build --target option_files

_tavrin_confirm() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()

  # A value after --ip=, or after an option that takes one.
  [[ $cur == *=* || $prev == = ]] && return
  case $prev in
    -i | --ip | -p | --port | -f | --from-call | -t | --to-call | -m | --message | -c | --channel | -d | --digis | -w | --wait | --tries | --spacing | --deadline)
      return
      ;;
  esac

  mapfile -t COMPREPLY < <(compgen -W '-i --ip -p --port -f --from-call -t --to-call
    -m --message -c --channel -d --digis -w --wait --ack --heard --raw --tries --spacing
    --deadline -v --verbose -h --help -V --version' -- "$cur")
}

complete -F _tavrin_confirm tavrin-confirm
