# SPDX-License-Identifier: MIT
# The board table, cmake/boards.txt (its fields are described there), for
# the shell. Source it from any directory:
#   BOARDS                      the names of its rows, in order
#   board NAME FIELD            prints field FIELD (name, preset, arch, debs,
#                               triplet, emulator, cpus, machine, check,
#                               packages) of row NAME, "" for "-"
#   board_of ARCH               the row of ARCH: a row's name, or a Debian
#                               architecture among its debs
#   board_debs                  the Debian architectures of every row's
#                               packages, one a line
#   static_deb ARCH             succeeds when the package of Debian
#                               architecture ARCH holds its row's static
#                               programs: the row builds them for another
#                               architecture (debian/rules' profile
#                               pkg.tavrin.static-ROWARCH)
#   run_on_board ARCH PROGRAM [ARGS...]   runs PROGRAM, built for ARCH,
#                               natively when the row's arch is this
#                               machine's, else under the row's emulator as
#                               its oldest processor model
# Needs dpkg alone, so that it serves in a root with nothing installed.

BOARD_FIELDS=(name preset arch debs triplet emulator cpus machine check packages)
BOARDS=()
declare -A BOARD_TABLE=()
_read_board_table() {
  local line fields field i value
  while IFS= read -r line; do
    [[ $line == \#* || -z $line ]] && continue
    IFS='|' read -r -a fields <<<"$line"
    if [ "${#fields[@]}" -ne "${#BOARD_FIELDS[@]}" ]; then
      echo "cmake/boards.txt: ${#fields[@]} fields, not ${#BOARD_FIELDS[@]}: $line" >&2
      return 1
    fi
    for i in "${!BOARD_FIELDS[@]}"; do
      field=${fields[$i]}
      value=${field#"${field%%[![:space:]]*}"}
      value=${value%"${value##*[![:space:]]}"}
      [ "$value" != - ] || value=''
      BOARD_TABLE[${fields[0]// /}.${BOARD_FIELDS[$i]}]=$value
    done
    BOARDS+=("${fields[0]// /}")
  done <"$(dirname "${BASH_SOURCE[0]}")/../cmake/boards.txt"
}
_read_board_table || exit 1

board() {
  [ -n "${BOARD_TABLE[$1.name]+set}" ] || { echo "no board $1 in cmake/boards.txt" >&2; return 1; }
  printf '%s\n' "${BOARD_TABLE[$1.$2]}"
}

board_of() {
  local name deb
  for name in "${BOARDS[@]}"; do
    [ "$1" != "$name" ] || { echo "$name"; return 0; }
    for deb in ${BOARD_TABLE[$name.debs]}; do
      [ "$1" != "$deb" ] || { echo "$name"; return 0; }
    done
  done
  echo "no board for $1 in cmake/boards.txt" >&2
  return 1
}

board_debs() {
  local name
  # shellcheck disable=SC2086 # a list of names
  for name in "${BOARDS[@]}"; do printf '%s\n' ${BOARD_TABLE[$name.debs]}; done
}

static_deb() {
  local name
  name=$(board_of "$1") || return 1
  [ "$(board "$name" arch)" != "$1" ]
}

run_on_board() {
  local name cpus
  name=$(board_of "$1") || return 1
  shift
  if [ "$(board "$name" arch)" = "$(dpkg --print-architecture)" ]; then
    "$@"
  else
    read -r -a cpus <<<"$(board "$name" cpus)"
    # shellcheck disable=SC2046 # the emulator's words
    $(board "$name" emulator) -cpu "${cpus[0]}" "$@"
  fi
}
