# SPDX-License-Identifier: MIT
# The fenced blocks of a Markdown file, for the scripts that run or check
# what the documentation shows: the Direwolf tests (tests/direwolf/lib.sh)
# and the VM check (checks/vm/check.sh). Sourcing it sets nothing of the
# shell's.

# markdown_blocks MARKDOWN SECTION DIR: the fenced blocks of MARKDOWN's
# section "## SECTION" (of every "## " section when SECTION is "*", of each
# named when it is "A|B"), in order, as DIR/NN.INFO: INFO is the fence's
# info string with "-" for each space ("none" when it is empty).
# DIR/titles says the section of each: "NN TITLE".
markdown_blocks() {
  mkdir -p "$3"
  awk -v title="$2" -v dir="$3" '
    /^## / && !fence {
      section = substr($0, 4)
      in_section = (title == "*" || index("|" title "|", "|" section "|") > 0)
      next
    }
    !in_section { next }
    fence && /^```$/ { fence = 0; close(file); next }
    fence { print > file; next }
    /^```/ {
      info = substr($0, 4); gsub(/ /, "-", info); if (info == "") info = "none"
      file = sprintf("%s/%02d.%s", dir, ++n, info); fence = 1
      printf "" > file
      printf "%02d %s\n", n, section > (dir "/titles")
    }' "$1"
}
