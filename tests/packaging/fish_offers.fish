# SPDX-License-Identifier: MIT
# fish --no-config fish_offers.fish FILE: completes each command line on
# standard input with the fish completion FILE, as a TAB at its end would,
# and prints the line, a colon and the words offered, separated by spaces.
source $argv[1]
while read -l line
    set -l offered (complete -C"$line" | cut -f1)
    echo "$line:$offered"
end
