#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tavrin-confirm against a real Direwolf, one radio channel, whose receiver
# hears other stations' frames made with gen_packets and played into its
# UDP audio input in real time (lib.sh, dw_play): each case starts Direwolf
# afresh, plays what the other stations send, runs tavrin-confirm and
# checks its status, its output, its time and the frames decoded from the
# transmit audio. Each case's status and time go to the log.
#
#   confirm_test.sh TAVRIN_CONFIRM SPLIT_WAV PLAY_UDP
#
# Needs root and the direwolf package (./dev.sh test installs it).
set -uo pipefail
DW_NAME=confirm_test
source "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || fail "usage: confirm_test.sh TAVRIN_CONFIRM SPLIT_WAV PLAY_UDP"
command -v gen_packets >/dev/null || fail "gen_packets is not installed (the direwolf package has it)"
dw_isolate "$0" "$@"
CONFIRM=$(realpath "$1")
SPLIT_WAV=$(realpath "$2")
DW_PLAY_UDP=$(realpath "$3")
PORT=8000
DW_AUDIO_PORT=7355
cd "$DW_WORK" || fail "cannot enter $DW_WORK"

cat >radio.conf <<'CONF'
ADEVICE plughw:0,0
ARATE 44100
ACHANNELS 1
CHANNEL 0
MYCALL N0CALL
MODEM 1200
PERSIST 255
AGWPORT 8000
KISSPORT 0
CONF
dw_config_from radio.conf >direwolf.conf

# What the other stations send. The traffic: six frames of 252 bytes from
# K1ABC, about 12 s of carrier, longer than the short wait and shorter than
# the long one.
long=">$(printf '%0251d' 0)"
for _ in 1 2 3 4 5 6; do echo "K1ABC>APZTAV:$long"; done >traffic.wav.txt
gen_packets -r "$DW_RATE" -o traffic.wav traffic.wav.txt >/dev/null 2>&1 || fail "gen_packets cannot make the traffic"
dw_frame_audio 'N0CALL-9>APZTAV,WIDE2-1::N0CALL   :rej042' rej.wav
# An ack of an earlier message with the same ID, heard before the engine
# reports this run's frame: alone, 1.5 s into the run, and as the last frame
# of the traffic, while the frame still waits for the channel.
dw_frame_audio 'N0CALL-9>APZTAV::N0CALL   :ack042' early-ack.wav
{ cat traffic.wav.txt && echo 'N0CALL-9>APZTAV::N0CALL   :ack042'; } >traffic-ack.wav.txt
gen_packets -r "$DW_RATE" -o traffic-ack.wav traffic-ack.wav.txt >/dev/null 2>&1 || fail "gen_packets cannot make the traffic"
dw_frame_audio 'N0CALL-10>APZTAV,K1DIG-1*,WIDE2*:>heard check' digipeated.wav

# Messages from standard input, for the engine's rules on the data.
printf '%0600d' 0 | tr 0 x >long.txt
printf 'ab\0cd' >nul.txt
printf '%03000d' 0 | tr 0 x >too-long.txt
# Direwolf 1.6 cuts the frame's text at 511 bytes; 1.7 sends it whole. Both
# answer R alike, so tavrin-confirm takes a report of either: each is true.
if [ "$(dw_version)" = 1.6 ]; then
  long_status=7 long_said="changed by the engine: the message cut to its first 494 bytes, as the frame's text stops at 511\$"
  long_sent=$(head -c 494 long.txt)
else
  long_status=0 long_said='' long_sent=$(cat long.txt)
fi
nine="WIDE1-1 WIDE1-1 WIDE1-1 WIDE1-1 WIDE1-1 WIDE1-1 WIDE1-1 -d WIDE1-1 WIDE1-1"
eight="WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1,WIDE1-1"

# What each case plays while tavrin-confirm runs, in the background.
traffic() { dw_play "$DW_WORK/traffic.wav"; }
traffic_then_ack() { dw_play "$DW_WORK/traffic-ack.wav"; }
# Another run with the same frame, 0.3 s after the traffic begins: one whose
# wait ends while its frame is queued (an earlier run), and one at the same
# time as the case's. Direwolf sends both copies in one transmission and
# reports them together, so these cases show that the case's run still ends
# with its frame's report; the session tests show that an earlier copy's
# report is not taken for it.
same_frame() { "$CONFIRM" -i 127.0.0.1 -p "$PORT" -f N0CALL-10 -t APZTAV -m '>same frame' "$@" >other.out 2>&1; }
traffic_and_earlier_run() { dw_play "$DW_WORK/traffic.wav" & sleep 0.3 && same_frame -w 3; wait; }
traffic_and_same_frame() { dw_play "$DW_WORK/traffic.wav" & sleep 0.3 && same_frame -w 20; wait; }
early_ack() { sleep 1.5 && dw_play "$DW_WORK/early-ack.wav"; }
# Three other clients, as many as Direwolf serves, connected for 5 s: the
# case's connection waits unread until one leaves, and as Direwolf did not
# answer R within the wait, its frame was never written: nothing goes out.
three_clients() {
  exec 5<>"/dev/tcp/127.0.0.1/$PORT" 6<>"/dev/tcp/127.0.0.1/$PORT" 7<>"/dev/tcp/127.0.0.1/$PORT"
  sleep 5
}
rejected() { dw_wait_transmitted 1 10 && dw_answer "$DW_WORK/rej.wav"; }
digipeated() { dw_wait_transmitted 1 10 && dw_answer "$DW_WORK/digipeated.wav"; }

MESSAGE=':N0CALL-9 :Meet at 19:00{042'
# Each case: its name; what plays (one of the functions above,
# dw_acks_from_addressees, or none); tavrin-confirm's options after -i and
# -p; its status; an extended regular expression that a line of its output
# must match (empty: no output at all); the bounds of its time in seconds;
# the frames on the air, each the same frame; and the file in the work
# directory that is its standard input, if any (then no -m).
CASES=(
  "transmitted|none|-f N0CALL-10 -t APZTAV -d WIDE2-1 -m >confirm|0||0 5|1|N0CALL-10>APZTAV,WIDE2-1:>confirm"
  "journal line|none|-v -f N0CALL-10 -t APZTAV -m >confirm|0|^transmitted on channel 0 at [0-9]{2}:[0-9]{2}:[0-9]{2}$|0 5|1|N0CALL-10>APZTAV:>confirm"
  "channel lacking|none|-c 5 -w 3 -f N0CALL-10 -t APZTAV -m >confirm|3|channel 5 is not one of its radio ports|0 5|0|"
  "lower case|none|-w 3 -f n0call-10 -t APZTAV -m >confirm|3|source \"n0call-10\" has lower case letters|0 5|0|"
  "base of 7|none|-w 3 -f N0CALL7 -t APZTAV -m >confirm|3|source \"N0CALL7\" has more than 6 characters before its SSID|0 5|0|"
  "SSID 16|none|-w 3 -f N0CALL-16 -t APZTAV -m >confirm|3|source \"N0CALL-16\" has an SSID other than 0 to 15|0 5|0|"
  "busy, short wait|traffic|-w 3 -f N0CALL-10 -t APZTAV -m >confirm|3|still queued|2 5|1|N0CALL-10>APZTAV:>confirm"
  "busy, long wait|traffic|-w 20 -f N0CALL-10 -t APZTAV -m >confirm|0||8 20|1|N0CALL-10>APZTAV:>confirm"
  "ack|dw_acks_from_addressees|--ack -v -w 10 -f N0CALL -t APZTAV -d WIDE2-1 -m $MESSAGE|0|, acked by N0CALL-9$|0 8|1|N0CALL>APZTAV,WIDE2-1:$MESSAGE"
  "rej|rejected|--ack -w 10 -f N0CALL -t APZTAV -d WIDE2-1 -m $MESSAGE|5|N0CALL-9 rejected the message \(rej042\)|0 8|1|N0CALL>APZTAV,WIDE2-1:$MESSAGE"
  "no ack|none|--ack --tries 2 -w 3 --spacing 3 -f N0CALL -t APZTAV -d WIDE2-1 -m $MESSAGE|4|no ack from N0CALL-9 after 2 sends|6 10|2|N0CALL>APZTAV,WIDE2-1:$MESSAGE"
  "ack before the report, channel lacking|early_ack|--ack -v -w 5 -c 1 -f N0CALL -t APZTAV -m $MESSAGE|3|channel 1 is not one of its radio ports|4 8|0|"
  "ack before the report, busy|traffic_then_ack|--ack -v --tries 1 -w 15 --spacing 10 -f N0CALL -t APZTAV -m $MESSAGE|4|no ack from N0CALL-9 after 1 send|15 27|1|N0CALL>APZTAV:$MESSAGE"
  "path of 9|none|-f N0CALL-10 -t APZTAV -d $nine -m >nine|7|^transmitted on channel 0 at .*, changed by the engine: the path cut to its first 8 digipeaters$|0 5|1|N0CALL-10>APZTAV,$eight:>nine"
  "600 bytes|none|-f N0CALL-10 -t APZTAV|$long_status|$long_said|0 5|1|N0CALL-10>APZTAV:$long_sent|long.txt"
  "NUL|none|-f N0CALL-10 -t APZTAV|7|changed by the engine: the message cut at its NUL byte, to 2 bytes$|0 5|1|N0CALL-10>APZTAV:ab|nul.txt"
  "hex escape|none|-f N0CALL-10 -t APZTAV -m >hex escape <0x41> text|7|changed by the engine: the <0xNN> of the message sent as the byte it names$|0 5|1|N0CALL-10>APZTAV:>hex escape A text"
  "channel 9|none|-c 9 -f N0CALL-10 -t APZTAV -m >nine|7|changed by the engine: sent on channel 0 in place of channel 9$|0 5|1|N0CALL-10>APZTAV:>nine"
  "3000 bytes|none|-f N0CALL-10 -t APZTAV|3|not sent: the frame has 3000 bytes of data, more than 2122|0 1|0||too-long.txt"
  "client slots full|three_clients|-w 3 -f N0CALL-10 -t APZTAV -m >slots|1|not sent: the engine answered nothing within 3 s: port $PORT may not be its AGWPE port, or it is serving as many clients as it takes \(Direwolf: 3\)$|2 5|0|"
  "earlier run's frame queued ahead|traffic_and_earlier_run|-v -w 20 -f N0CALL-10 -t APZTAV -m >same frame|0|^transmitted on channel 0 at |8 20|2|N0CALL-10>APZTAV:>same frame"
  "same frame at once|traffic_and_same_frame|-v -w 20 -f N0CALL-10 -t APZTAV -m >same frame|0|^transmitted on channel 0 at |8 20|2|N0CALL-10>APZTAV:>same frame"
  "heard|digipeated|--heard -v -w 10 -f N0CALL-10 -t APZTAV -d WIDE2-1 -m >heard check|0|, repeated by K1DIG-1$|0 8|1|N0CALL-10>APZTAV,WIDE2-1:>heard check"
)

failed=0
n=0
for case in "${CASES[@]}"; do
  IFS='|' read -r name plays options status pattern bounds frames frame input <<<"$case"
  n=$((n + 1))
  read -r shortest longest <<<"$bounds"
  # The options are words, but the message is one word after -m.
  read -ra args <<<"${options% -m *}"
  [[ "$options" != *" -m "* ]] || args+=(-m "${options#* -m }")
  { mkdir "case$n" && cd "case$n"; } || fail "cannot make case$n"
  dw_start ../direwolf.conf "$PORT"
  player=
  if [ "$plays" != none ]; then
    "$plays" &
    player=$!
    # Another station's carrier is on before the frame is sent.
    [[ "$plays" != traffic* && "$plays" != three_clients ]] || sleep 1
  fi
  start=$(date +%s%N)
  "$CONFIRM" -i 127.0.0.1 -p "$PORT" "${args[@]}" <"${input:+$DW_WORK/}${input:-/dev/null}" >confirm.out 2>&1
  got=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  printf '%s: %-16s status %s in %d.%03d s: %s\n' "$DW_NAME" "$name" "$got" \
    $((elapsed / 1000)) $((elapsed % 1000)) "$(tr '\n' ' ' <confirm.out)"
  # A frame still queued goes out once the traffic is over.
  dw_wait_transmitted "$frames" 20
  if [ -n "$player" ]; then
    [ "$plays" != dw_acks_from_addressees ] || kill "$player"
    wait "$player"
  fi
  sleep 0.5
  dw_stop
  # What Direwolf heard ("[0.3] SRC>DST...", its receiver's log form), for
  # the log: each frame once, with how many times it was heard.
  sed -n 's/^\[[0-9]*\.[0-9]*\] //p' direwolf.log | cut -c 1-60 | uniq -c | sed 's/^ *\([0-9]*\) /  heard \1x: /'
  dw_decode "$SPLIT_WAV"
  dw_on_air >on-air.txt
  for ((i = 0; i < frames; i++)); do echo "$frame"; done >expected.txt
  problems=()
  [ "$got" -eq "$status" ] || problems+=("status $got, not $status")
  if [ -z "$pattern" ]; then
    [ ! -s confirm.out ] || problems+=("output: $(cat confirm.out)")
  else
    grep -Eq "$pattern" confirm.out || problems+=("output not matching /$pattern/: $(cat confirm.out)")
  fi
  ((elapsed >= shortest * 1000 && elapsed <= longest * 1000)) || problems+=("time not within $shortest to $longest s")
  diff -u --label "sent" --label "on the air" expected.txt on-air.txt >&2 || problems+=("the frames on the air")
  if [ ${#problems[@]} -gt 0 ]; then
    printf '%s: FAIL: %s (%s): %s\n' "$DW_NAME" "$name" "${args[*]}" "${problems[*]}" >&2
    failed=$((failed + 1))
  fi
  cd "$DW_WORK" || fail "cannot enter $DW_WORK"
done

[ "$failed" -eq 0 ] || fail "$failed of $n cases failed (work directory $DW_WORK)"
cd / && rm -rf "$DW_WORK"
echo "$DW_NAME: $n cases, each with its status, output, time and frames on the air"
