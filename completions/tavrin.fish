# SPDX-License-Identifier: MIT
# fish completion for tavrin. Completes option names only; no values and no
# file names are offered for them.
# Made from the option table (src/cli/command.h) by tools/options/; edit that
# and run: cmake --build build --target option_files

complete -c tavrin -f
complete -c tavrin -s i -l ip -x -d 'IP address of the packet engine'
complete -c tavrin -s p -l port -x -d 'TCP port of the engine'
complete -c tavrin -s f -l from-call -x -d 'Source callsign'
complete -c tavrin -s t -l to-call -x -d 'Destination callsign'
complete -c tavrin -s m -l message -x -d 'Message text (default: standard input)'
complete -c tavrin -s c -l channel -x -d 'Radio port of the engine (default: 0)'
complete -c tavrin -s d -l digis -x -d 'Digipeater path, 1 to 7 callsigns'
complete -c tavrin -s h -l help -d 'Print help'
complete -c tavrin -s V -l version -d 'Print version'
