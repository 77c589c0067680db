#!/bin/bash
# SPDX-License-Identifier: MIT
# The job that checks/pi/check.sh gives the booted Pi, as its "run"
# (tools/vm/driver.sh): the job holds the armel package, the arm tarball, an
# ARMv7 build of tavrin and the example beacon unit. Each check prints one
# "pi-check: ok: ..." or "pi-check: FAILED: ..." line, with what it saw;
# the exit status is 1 if one failed.
set -u
export LC_ALL=C PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
work=$(mktemp -d)

failures=0
ok() { echo "pi-check: ok: $*"; }
failed() {
  echo "pi-check: FAILED: $*"
  failures=$((failures + 1))
}
# check WHAT COMMAND...: ok if COMMAND succeeds, else FAILED with its exit
# status (or the signal that killed it); then its output.
check() {
  local what=$1 output status=0
  shift
  output=$("$@" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    ok "$what"
  elif [ "$status" -gt 128 ]; then
    failed "$what (killed by SIG$(kill -l $((status - 128))), status $status)"
  else
    failed "$what (status $status)"
  fi
  [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/    /'
}
# The bytes tavrin-receiver --hex shows for the frame of
#   tavrin -i 127.0.0.1 -p PORT -f N0CALL -t APRS -m 'Hello from a Pi Zero'
# typed in from the frame layout: radio port 0, kind 'M', PID 0xF0, the two
# callsign fields of 10 bytes, the data length (20) little-endian, 4
# reserved bytes, the text.
expected_frame() {
  cat <<'FRAME'
[0] N0CALL>APRS:Hello from a Pi Zero
  0000  00 00 00 00 4d 00 f0 00 4e 30 43 41 4c 4c 00 00
  0010  00 00 41 50 52 53 00 00 00 00 00 00 14 00 00 00
  0020  00 00 00 00 48 65 6c 6c 6f 20 66 72 6f 6d 20 61
  0030  20 50 69 20 5a 65 72 6f
FRAME
}
# frame_check WHAT TAVRIN RECEIVER: one frame from TAVRIN to RECEIVER on
# 127.0.0.1, what RECEIVER printed compared with expected_frame.
frame_check() {
  local what=$1 tavrin=$2 receiver=$3 port=''
  rm -f "$work/port"
  "$receiver" --port-file "$work/port" --count 1 --hex >"$work/got" 2>"$work/receiver.log" &
  local pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] && port=$(<"$work/port")
  if [ -n "$port" ] && "$tavrin" -i 127.0.0.1 -p "$port" -f N0CALL -t APRS -m 'Hello from a Pi Zero' &&
    wait "$pid" && diff <(expected_frame) "$work/got" >"$work/diff"; then
    ok "$what, received:"
    sed 's/^/    /' "$work/got"
  else
    failed "$what; tavrin-receiver printed:"
    kill "$pid" 2>/dev/null
    sed 's/^/    /' "$work/got" "$work/receiver.log" "$work/diff" 2>/dev/null
  fi
}

date -s "@$(<host-time)" >/dev/null
state=$(systemctl is-system-running --wait)
if [ "$state" = running ]; then ok "systemctl is-system-running: $state"; else
  failed "systemctl is-system-running: $state"
  systemctl --failed --no-legend | sed 's/^/    /'
fi
machine=$(uname -m)
model=$(grep -m 1 '^model name' /proc/cpuinfo)
if [ "$machine" = armv6l ]; then ok "uname -m: $machine"; else failed "uname -m: $machine"; fi
if [[ $model == *"(v6l)" ]]; then ok "/proc/cpuinfo: $model"; else failed "/proc/cpuinfo: $model"; fi

deb=$(echo tavrin_*.deb)
check "dpkg -i $deb" dpkg -i "$deb"
if [ -f armv7-in-package ]; then
  echo "pi-check: the package's /usr/bin/tavrin replaced by the ARMv7 build"
  install -m 755 tavrin-armv7 /usr/bin/tavrin
fi
check "tavrin --version" tavrin --version
frame_check "a frame from the package's tavrin to its tavrin-receiver" /usr/bin/tavrin /usr/bin/tavrin-receiver

# The example beacon unit as the README has it installed, its Direwolf lines
# taken out (Debian's direwolf.service gives Direwolf no audio input), and
# Direwolf started as the README has it tried without a sound card, on the
# engine's port, 8000. It logs each frame it transmits: "[0L] ...".
unit=/etc/systemd/system/tavrin-beacon.service
grep -Ev '^(Wants|After|Requires|BindsTo)=.*direwolf' tavrin-beacon.service >"$unit"
check "systemd-analyze verify --man=no tavrin-beacon.service" systemd-analyze verify --man=no "$unit"
systemctl daemon-reload
printf '%s\n' 'ADEVICE stdin null' 'ACHANNELS 2' 'CHANNEL 0' 'MYCALL N0CALL' 'MODEM 1200' \
  'CHANNEL 1' 'MYCALL N0CALL' 'MODEM 1200' 'AGWPORT 8000' 'KISSPORT 0' >"$work/direwolf.conf"
# Its audio input a FIFO that no one writes: it waits there for good, as
# "sleep infinity | direwolf" does, with no process left behind.
mkfifo "$work/audio"
exec 3<>"$work/audio"
direwolf_start=$(date +%s%N)
direwolf -t 0 -c "$work/direwolf.conf" <&3 >"$work/direwolf.log" 2>&1 &
direwolf=$!
exec 3<&-
# Listening on 8000 (1F40), state LISTEN (0A); a probe connection would
# take one of Direwolf's client slots.
for _ in $(seq 300); do grep -q ':1F40 00000000:0000 0A' /proc/net/tcp && break; sleep 0.1; done
listening=$(date +%s%N)
since=$(date '+%Y-%m-%d %H:%M:%S')
systemctl start tavrin-beacon.service
result=$(systemctl show -p Result --value tavrin-beacon.service)
for _ in $(seq 300); do grep -q '^\[0L\] ' "$work/direwolf.log" && break; sleep 0.1; done
transmitted=$(date +%s%N)
beacon=$(grep -m 1 '^\[0L\] ' "$work/direwolf.log")
kill "$direwolf"
wait "$direwolf" 2>/dev/null
# What the unit's comment says goes on the air.
expected_beacon="[0L] $(sed -n 's/^#   \(N0CALL-10>.*\)$/\1/p' tavrin-beacon.service)"
if [ -n "$beacon" ]; then
  echo "pi-check: Direwolf listened $(((listening - direwolf_start) / 1000000)) ms after its start;" \
    "the beacon's frame transmitted $(((transmitted - listening) / 1000000)) ms after systemctl start"
fi
if [ "$result" = success ] && [ "$beacon" = "$expected_beacon" ]; then
  ok "systemctl start tavrin-beacon.service: Result=$result, Direwolf transmitted: $beacon"
else
  failed "systemctl start tavrin-beacon.service: Result=$result, Direwolf transmitted: $beacon"
  sed 's/^/    /' "$work/direwolf.log"
fi
journalctl --no-hostname -o short-iso -u tavrin-beacon.service --since "$since" | sed 's/^/    /'

tar -xzf tavrin-*-linux-arm.tar.gz -C "$work"
static=$(echo "$work"/tavrin-*/)
check "the arm tarball's tavrin --version" "$static/tavrin" --version
# Static: they run alone in an empty root, without a C library or loader.
mkdir "$work/alone" && cp "$static/tavrin" "$static/tavrin-receiver" "$work/alone/"
alone() { chroot "$work/alone" /tavrin-receiver --help >/dev/null && chroot "$work/alone" /tavrin --version; }
check "the arm tarball's programs run alone in an empty root (chroot), tavrin --version" alone
frame_check "a frame from the arm tarball's tavrin to its tavrin-receiver" "$static/tavrin" "$static/tavrin-receiver"

# The processor is an ARMv6 one: an ARMv7 build of the same tool cannot run.
armv7=$(bash -c './tavrin-armv7 --version; exit $?' 2>&1)
status=$?
if [ "$status" -eq 132 ] && [[ $armv7 == *"Illegal instruction"* ]]; then
  ok "an ARMv7 build of tavrin fails here, status $status: $armv7"
else
  failed "an ARMv7 build of tavrin ran, status $status: $armv7"
fi
rm -rf "${work:?}"
[ "$failures" -eq 0 ]
