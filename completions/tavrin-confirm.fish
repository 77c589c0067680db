# SPDX-License-Identifier: MIT
# fish completion for tavrin-confirm. Completes option names only; no values and no
# file names are offered for them.
# Made from the option table (src/confirm/command.h) by tools/options/; edit that
# and run: cmake --build build --target option_files

complete -c tavrin-confirm -f
complete -c tavrin-confirm -s i -l ip -x -d 'IP address of the packet engine'
complete -c tavrin-confirm -s p -l port -x -d 'TCP port of the engine'
complete -c tavrin-confirm -s f -l from-call -x -d 'Source callsign'
complete -c tavrin-confirm -s t -l to-call -x -d 'Destination callsign'
complete -c tavrin-confirm -s m -l message -x -d 'Message text (default: standard input)'
complete -c tavrin-confirm -s c -l channel -x -d 'Radio port of the engine (default: 0)'
complete -c tavrin-confirm -s d -l digis -x -d 'Digipeater path, 1 to 7 callsigns'
complete -c tavrin-confirm -s w -l wait -x -d 'Seconds of each wait for a report (default: 30)'
complete -c tavrin-confirm -l ack -d 'Wait for the ack of an APRS message'
complete -c tavrin-confirm -l heard -d 'Wait until a digipeater repeats the frame'
complete -c tavrin-confirm -l raw -d 'Send the frame as a raw AX.25 frame (AGWPE K)'
complete -c tavrin-confirm -l tries -x -d 'Sends at most, with --ack (default: 3)'
complete -c tavrin-confirm -l spacing -x -d 'Seconds of each wait for an ack, with --ack (default: 30)'
complete -c tavrin-confirm -l deadline -x -d 'Seconds the whole run may take'
complete -c tavrin-confirm -s v -l verbose -d 'Print a line once the frame is transmitted'
complete -c tavrin-confirm -s h -l help -d 'Print help'
complete -c tavrin-confirm -s V -l version -d 'Print version'
