# SPDX-License-Identifier: MIT
# bash completion for tavrin-receiver: option names, and file names for
# --port-file. Its options take their value in the next word.

_tavrin_receiver() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()

  case $prev in
    --port | --count | --ports | --clients | --engine) return ;;
    --port-file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac

  mapfile -t COMPREPLY < <(compgen -W '--ipv6 --port --port-file --count --hex --ports --ack --clients --engine -h --help' -- "$cur")
}

complete -F _tavrin_receiver tavrin-receiver
