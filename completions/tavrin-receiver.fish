# SPDX-License-Identifier: MIT
# fish completion for tavrin-receiver: option names, and file names for
# --port-file.

complete -c tavrin-receiver -f
complete -c tavrin-receiver -l ipv6 -d 'Listen on ::1 instead of 127.0.0.1'
complete -c tavrin-receiver -l port -x -d 'TCP port to listen on (default: any free port)'
complete -c tavrin-receiver -l port-file -r -F -d 'Write the port listened on to this file'
complete -c tavrin-receiver -l count -x -d 'Exit after this many connections'
complete -c tavrin-receiver -l hex -d 'Also print the bytes of each frame'
complete -c tavrin-receiver -l ports -x -d 'Radio ports the engine has (default: 1)'
complete -c tavrin-receiver -l ack -d "Answer each APRS message with its addressee's ack"
complete -c tavrin-receiver -l clients -x -d 'Clients served at once (default: 16)'
complete -c tavrin-receiver -l engine -x -d 'Answer as direwolf, qtsoundmodem or linbpq does'
complete -c tavrin-receiver -s h -l help -d 'Print help'
