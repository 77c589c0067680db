# SPDX-License-Identifier: MIT
# AGWPE frames written and read from bash, for the engines' check and the
# receiver's test: source it. Sourcing it sets nothing of the shell's.

# agw_header PORT KIND SOURCE DESTINATION LENGTH [PID]: the 36-byte header
# of a frame on radio port PORT of KIND, PID in hexadecimal (default f0, 00
# for a request); KIND in printf's %b form.
agw_header() {
  local field length=$5
  printf '%b\0\0\0%b\0%b\0' "\\x$(printf %02x "$1")" "$2" "\\x${6:-f0}"
  for field in "$3" "$4"; do
    printf '%s' "$field"
    head -c $((10 - ${#field})) /dev/zero
  done
  printf '%b' "$(printf '\\x%02x' $((length & 255)) $((length >> 8 & 255)) \
    $((length >> 16 & 255)) $((length >> 24 & 255)))"
  printf '\0\0\0\0'
}

# agw PORT KIND SOURCE DESTINATION DATA [PID]: a whole frame, DATA in
# printf's %b form ('\0' a NUL), its length counted, written at once:
# written piecemeal, its last bytes could be held back by the sender's TCP
# while another connection's frame went past.
agw() {
  local frame status=0
  frame=$(mktemp)
  { agw_header "$1" "$2" "$3" "$4" "$(printf '%b' "$5" | wc -c)" "${6:-}"; printf '%b' "$5"; } >"$frame"
  cat "$frame" || status=$?
  rm -f "$frame"
  return "$status"
}

# agw_request KIND [PORT]: a request as a client sends it, PID 0, no data.
agw_request() { agw "${2:-0}" "$1" '' '' '' 00; }

# agw_read FD SECONDS FILE: what the engine sends on descriptor FD within
# SECONDS, into FILE.
agw_read() { timeout "$2" cat <&"$1" >"$3" || true; }
