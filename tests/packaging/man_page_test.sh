#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page renders without a warning, and its OPTIONS list the same
# options, in the same order and with the same value names, as the help
# screen of the built program; so does its SYNOPSIS, help and version apart.
#   man_page_test.sh PROGRAM MAN_PAGE
source "$(dirname "$0")/lib.sh"
program=$1 page=$2

groff -ww -man -Tutf8 -z "$page" 2>"$scratch/warnings"
[ ! -s "$scratch/warnings" ] || fail "groff warns about $page:
$(cat "$scratch/warnings")"

# Rendered as plain text, an option's tag starts a line at the section's
# indent, alone ("-i, --ip IP") or, when it is short, followed by its text
# ("--ipv6 Listen on ..."; a value name is upper case); its text and the
# section's own paragraphs are indented further or start with a word. The
# indent is the section's first line's, as groff versions differ in it (7
# columns up to 1.23, 5 from 1.24).
groff -man -Tutf8 -P-cbou "$page" 2>/dev/null |
  awk '/^OPTIONS$/ { inside = 1; next } inside && /^[^ ]/ { exit }
    inside && indent == "" && /[^ ]/ { match($0, /^ */); indent = RLENGTH }
    inside && indent != "" && substr($0, 1, indent) ~ /^ *$/ && substr($0, indent + 1, 1) == "-" {
      print substr($0, indent + 1) }' |
  sed -nE 's/^((-[[:alpha:]]), )?(--[a-z0-9-]+)( [A-Z_]+(\.\.\.)?)?( .*)?$/\2 \3\4/p' |
  sed 's/^ //' >"$scratch/man"
help_options "$program" | tr -d '<>' >"$scratch/help"
[ -s "$scratch/help" ] || fail "no option lines in the help screen of $program"

diff -u --label help-screen --label man-page "$scratch/help" "$scratch/man" ||
  fail "the options of the manual page differ from the help screen"

# The SYNOPSIS: one usage line naming every option but --help and --version
# (by its short name where it has one) in the help screen's order, flags
# included, then, on pages that show them, a line with those two alone.
name=$(basename "$program")
awk '{ built_in = ($NF == "--help" || $NF == "--version") }
     !built_in { first = first " " $1 } built_in { last = last " " $1 }
     END { print "usage:" first; print "usage:" last }' "$scratch/help" >"$scratch/usage-help"
groff -man -Tutf8 -P-cbou "$page" 2>/dev/null |
  sed -n '/^SYNOPSIS$/,/^[A-Z]/{/^[A-Z]/!p}' | tr -s ' ' '\n' |
  awk -v name="$name" '$0 == name { if (line != "") print line; line = "usage:"; next }
                       /^\[?-/ { sub(/^\[/, ""); sub(/\]$/, ""); line = line " " $0 }
                       END { print line }' >"$scratch/usage-man"
[ "$(wc -l <"$scratch/usage-man")" -eq 2 ] || sed -i 2d "$scratch/usage-help"
diff -u --label help-screen --label synopsis "$scratch/usage-help" "$scratch/usage-man" ||
  fail "the SYNOPSIS of the manual page does not name the help screen's options so"
echo "ok: $(wc -l <"$scratch/help") options, no warnings"
