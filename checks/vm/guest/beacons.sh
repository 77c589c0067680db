#!/bin/bash
# SPDX-License-Identifier: MIT
# The second boot, of the station as setup.sh left it: the timer's first
# beacon after boot; the cron user and the service through the one lock,
# each order; the lock closed to a user outside the group tavrin, open to
# a member and the unit; the sandbox's rating, and the engine at a LAN
# address and at one the sandbox drops; a command-line error (status 2)
# not tried again; a held lock waited for, and one held past the bound
# given up on; a slow connect on a busy channel, not tried again and its
# frame sent once. Then readies the
# third boot (race.sh): Direwolf not enabled, as Debian installs it, and
# slow to listen.
set -uo pipefail
source ./lib.sh
echo "up $(uptime_s) s; $LOCK_DIR, $LOCK at boot: $(lock_owner)"

# The timer's first run: 2 min after boot (OnBootSec=) and within the
# timer's default accuracy of 1 min.
if wait_for 300 sent_more_than "$SERVICE_CALL" 0; then
  wait_for 30 prop_is_not ActiveState activating
  start=$(($(prop ExecMainStartTimestampMonotonic) / 1000000))
  result=$(service_result)
  if [ "$start" -ge 120 ] && [ "$start" -le 190 ] && [ "$result" = "Result=success ExecMainStatus=0 NRestarts=0 ActiveState=inactive" ]; then
    ok "boot beacon: the timer started the service $start s after boot, and the frame went out at the first try ($result)"
  else
    bad "boot beacon: started $start s after boot, $result"
  fi
else
  bad "boot beacon: no frame of $SERVICE_CALL 300 s after the job's start"
fi
journal -u tavrin-beacon.timer -u "$UNIT" | show
on_air | show
if journal -q -u "$UNIT" | grep -q "tavrin-beacon\[[0-9]*\]$TRANSMITTED"; then
  ok "journal: the unit's transmission line: $(journal -q -u "$UNIT" -o cat | grep "^${TRANSMITTED#: }" | tail -n 1)"
else
  bad "journal: no transmission line of the unit"
fi

# The cron user after the service, whose run made no lock file of its own.
sent_cron=$(sent "$CRON_CALL")
minute=$(cron_next_minute)
if wait_for 90 sent_more_than "$CRON_CALL" "$sent_cron" && [ -z "$(cron_failures)" ] &&
  wait_for 10 cron_logged_transmission; then
  ok "service, then cron user: the cron job of minute $minute sent its frame, and logged: $(cron_logged | grep "$TRANSMITTED" | tail -n 1 | sed 's/.*]: //'); $LOCK_DIR, $LOCK: $(lock_owner)"
else
  bad "service, then cron user: the cron job of minute $minute sent nothing, or failed; $LOCK_DIR, $LOCK: $(lock_owner)"
fi
cron_journal | show
on_air | tail -n 1 | show

# The cron user first, then the service, from the lock file as at boot.
lock_as_at_boot
echo "$LOCK_DIR, $LOCK as at boot: $(lock_owner)"
sent_cron=$(sent "$CRON_CALL") sent_service=$(sent "$SERVICE_CALL")
minute=$(cron_next_minute)
if wait_for 90 sent_more_than "$CRON_CALL" "$sent_cron" && [ -z "$(cron_failures)" ]; then
  systemctl start "$UNIT"
  result=$(service_result)
  if [ "$result" = "Result=success ExecMainStatus=0 NRestarts=0 ActiveState=inactive" ] &&
    wait_for 20 sent_more_than "$SERVICE_CALL" "$sent_service"; then
    ok "cron user, then service: both frames went out ($result); $LOCK_DIR, $LOCK: $(lock_owner)"
  else
    bad "cron user, then service: the service's run after the cron job's: $result; $LOCK_DIR, $LOCK: $(lock_owner)"
  fi
else
  bad "cron user, then service: the cron job of minute $minute sent nothing; $LOCK_DIR, $LOCK: $(lock_owner)"
fi
crontab -u "$CRON_USER" -r
cron_journal | tail -n 2 | show
journal -q -u "$UNIT" | tail -n 4 | show
on_air | tail -n 2 | show

# The lock before tmpfiles.d has made it, as early at boot: a user outside
# the group can make neither its directory nor the lock, so holds nothing
# once the entry is applied.
rm -rf "$LOCK_DIR"
outsider_makes_no_lock "before tmpfiles.d"
# The lock, as made at boot: a user outside the group cannot open it, so
# cannot hold it, and the unit sends at once after that user's try; a
# member and the unit open it; neither user can make a file beside it.
systemd-tmpfiles --create
for user in "$OUTSIDER" "$CRON_USER"; do
  if runuser -u "$user" -- touch "$LOCK_DIR/other.lock" >touch.txt 2>&1 || [ -e "$LOCK_DIR/other.lock" ]; then
    bad "lock: $user made a file in $LOCK_DIR"
  else
    ok "lock: $user cannot make a file beside it: $(cat touch.txt)"
  fi
done
timeout 5 runuser -u "$OUTSIDER" -- flock "$LOCK" sleep 600 >outsider.txt 2>&1
status=$?
if [ "$status" -eq 66 ] && grep -q 'Permission denied' outsider.txt; then
  ok "lock: the outsider $OUTSIDER (groups: $(id -nG "$OUTSIDER")) cannot open it: status 66, $(cat outsider.txt)"
else
  bad "lock: the outsider $OUTSIDER, asking to hold it: status $status, $(cat outsider.txt)"
fi
runuser -u "$CRON_USER" -- flock -n "$LOCK" true >member.txt 2>&1
status=$?
if [ "$status" -eq 0 ]; then
  ok "lock: the member $CRON_USER (groups: $(id -nG "$CRON_USER")) opens and holds it: status 0"
else
  bad "lock: the member $CRON_USER: status $status, $(cat member.txt)"
fi
if service_sends; then
  ok "lock: the unit ($(prop User), groups: $(prop SupplementaryGroups)) opens and holds it: sent in $TOOK s ($RESULT)"
else
  bad "lock: the unit, after the outsider's try: $RESULT"
fi
journal -q -u "$UNIT" --since "@$SINCE" | show
# Without the lock: the unit cannot make one of its own.
rm "$LOCK"
since=$(date +%s)
systemctl start "$UNIT" 2>/dev/null
sleep 2  # a restart would now be pending
result=$(service_result)
if [ "$result" = "Result=exit-code ExecMainStatus=73 NRestarts=0 ActiveState=failed" ] && [ ! -e "$LOCK" ] &&
  journal -q -u "$UNIT" --since "@$since" | grep -q "cannot open lock file $LOCK: Read-only file system"; then
  ok "lock: the unit cannot make one of its own: none made, status 73, not tried again ($result)"
else
  bad "lock: the unit without the lock: $result; $LOCK_DIR, $LOCK: $(lock_owner)"
fi
journal -q -u "$UNIT" --since "@$since" | show
systemctl reset-failed "$UNIT"
lock_as_at_boot

# The sandbox: what systemd rates it on this system, and the engine at an
# address of the LAN (a private range: sent) and at one outside the ranges
# that the unit allows (dropped; the same command outside the sandbox sends).
if systemd-analyze security --threshold=20 "$UNIT" >security.txt 2>&1; then
  ok "sandbox: $(grep '^→ Overall' security.txt)"
else
  bad "sandbox: above 2.0:"
fi
grep -e '^✗' -e '^→' security.txt | show
ip link add lan0 type dummy && ip address add 192.168.77.1/24 dev lan0 &&
  ip address add 198.51.100.1/24 dev lan0 && ip link set lan0 up
unit_with 's/ -i 127\.0\.0\.1 / -i 192.168.77.1 /'
if service_sends; then
  ok "sandbox: the engine at the LAN address 192.168.77.1: sent ($RESULT)"
else
  bad "sandbox: the engine at the LAN address 192.168.77.1: $RESULT"
fi
journal -q -u "$UNIT" --since "@$SINCE" | show
unit_with 's/ -i 127\.0\.0\.1 / -i 198.51.100.1 /'
sent_service=$(sent "$SERVICE_CALL") since=$(date +%s)
systemctl start --no-block "$UNIT"
wait_for 40 prop_is ExecMainStatus 1
result=$(service_result)
systemctl stop "$UNIT"
sleep 2
if [[ $result == "Result=exit-code ExecMainStatus=1 "* ]] && [ "$(sent "$SERVICE_CALL")" -eq "$sent_service" ]; then
  if runuser -u "$CRON_USER" -- sh -c "$(changed_command)" && wait_for 20 sent_more_than "$SERVICE_CALL" "$sent_service"; then
    ok "sandbox: the engine at 198.51.100.1, outside the allowed ranges: dropped, -w ended the connection ($result); the same command as $CRON_USER sent"
  else
    bad "sandbox: the engine at 198.51.100.1: the command outside the sandbox sent nothing either"
  fi
else
  bad "sandbox: the engine at 198.51.100.1, outside the allowed ranges: $result, frames $sent_service then $(sent "$SERVICE_CALL")"
fi
journal -q -u "$UNIT" --since "@$since" | show
unit_as_installed

# A command-line error, from the unit with -p 0 in its ExecStart.
unit_with 's/ -p 8000 / -p 0 /'
since=$(date +%s)
systemctl start "$UNIT" 2>/dev/null
sleep 2  # a restart would now be pending
result=$(service_result)
if [ "$result" = "Result=exit-code ExecMainStatus=2 NRestarts=0 ActiveState=failed" ]; then
  ok "status 2 not tried again: $result"
else
  bad "status 2: $result"
fi
journal -q -u "$UNIT" --since "@$since" | show
unit_as_installed

# A beacon on a radio channel that Direwolf lacks (ACHANNELS 1): status 3
# with its cause, nothing sent, and not tried again.
unit_with 's/ -p 8000 / -p 8000 -c 5 /'
sent_service=$(sent "$SERVICE_CALL") since=$(date +%s)
systemctl start "$UNIT" 2>/dev/null
sleep 2  # a restart would now be pending
result=$(service_result)
cause=$(journal -q -u "$UNIT" --since "@$since" -o cat | grep '^Error: ')
if [ "$result" = "Result=exit-code ExecMainStatus=3 NRestarts=0 ActiveState=failed" ] &&
  [[ $cause == *"channel 5 is not one of its radio ports"* ]] && [ "$(sent "$SERVICE_CALL")" -eq "$sent_service" ]; then
  ok "channel 5, which Direwolf lacks: status 3 after $(($(date +%s) - since - 2)) s, nothing sent, not tried again ($result): $cause"
else
  bad "channel 5, which Direwolf lacks: $result, frames $sent_service then $(sent "$SERVICE_CALL"): $cause"
fi
journal -q -u "$UNIT" --since "@$since" | show
journal -q -u direwolf.service --since "@$since" | grep -i 'channel 5' | show
unit_as_installed

# The lock held by another user: for 15 s, then past the wait's bound.
for hold in 15 90; do
  sent_service=$(sent "$SERVICE_CALL")
  runuser -u "$CRON_USER" -- flock "$LOCK" sleep "$hold" 2>/dev/null &
  holder=$!
  sleep 1
  since=$(date +%s)
  systemctl start "$UNIT" 2>/dev/null
  took=$(($(date +%s) - since))
  sleep 2
  result=$(service_result)
  if [ "$hold" = 15 ]; then
    if [ "$result" = "Result=success ExecMainStatus=0 NRestarts=0 ActiveState=inactive" ] && [ "$took" -ge 10 ] &&
      wait_for 20 sent_more_than "$SERVICE_CALL" "$sent_service"; then
      ok "lock held 15 s by $CRON_USER: the service waited $took s, then sent ($result)"
    else
      bad "lock held 15 s by $CRON_USER: the service ended after $took s, $result"
    fi
  else
    if [ "$result" = "Result=exit-code ExecMainStatus=75 NRestarts=0 ActiveState=failed" ] &&
      [ "$took" -ge 58 ] && [ "$took" -le 75 ]; then
      ok "lock held 90 s by $CRON_USER: the service gave up after $took s, not tried again ($result)"
    else
      bad "lock held 90 s by $CRON_USER: the service ended after $took s, $result"
    fi
    systemctl reset-failed "$UNIT"
  fi
  journal -q -u "$UNIT" --since "@$since" | show
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
done

# A slow connect on a busy channel: the engine's host answers the
# connection only after 15 s (each SYN to port 8000 held back 15 s on the
# loopback), and another station's 30 s of traffic, played to Direwolf's
# audio input, keeps the channel busy past the unit's deadline. The run
# ends at its deadline with the frame still queued (status 3), is not tried
# again, and the frame goes out once, when the channel is free.
# play_udp FILE: a WAV file's samples to Direwolf's UDP audio input, 20 ms
# a datagram (Direwolf reads at most 2000 bytes of one) every 20 ms, as a
# radio would hear them, then 2 s of silence: Direwolf's receiver moves on
# only as samples come, so without it the channel would stay busy. A pause
# that a shell loop's forks would stretch is a gap in which Direwolf may
# transmit; Perl is the one tool on every Debian that can send them so.
play_udp() {
  perl -we 'use Socket;
    socket(my $out, PF_INET, SOCK_DGRAM, 0) or die "socket: $!";
    my $to = pack_sockaddr_in(7355, inet_aton("127.0.0.1"));
    open(my $in, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!";
    seek($in, 44, 0);
    my @silence = ("\0" x 1764) x 100;
    my $block;
    while (defined(my $samples = read($in, $block, 1764) ? $block : shift @silence)) {
      send($out, $samples, 0, $to);
      select(undef, undef, undef, 0.02);
    }' "$1"
}
long=">$(printf '%0240d' 0)"
for _ in $(seq 18); do echo "K1ABC>APZTAV:$long"; done >traffic.txt
gen_packets -r 44100 -o traffic.wav traffic.txt >/dev/null 2>&1
tc qdisc add dev lo root handle 1: prio &&
  tc qdisc add dev lo parent 1:3 handle 30: netem delay 15s &&
  tc filter add dev lo parent 1: protocol ip prio 1 u32 match ip protocol 6 0xff \
    match ip dport 8000 0xffff match u8 0x02 0x02 at 33 flowid 1:3
# The lock free first: the last holder's sleep, which has the lock's file
# open, outlives the flock that was killed.
flock -w 90 "$LOCK" true
sent_service=$(sent "$SERVICE_CALL") since=$(date +%s)
play_udp traffic.wav &
player=$!
systemctl start "$UNIT" 2>/dev/null
took=$(($(date +%s) - since))
sleep 2  # a restart would now be pending
result=$(service_result)
tc qdisc del dev lo root
cause=$(journal -q -u "$UNIT" --since "@$since" -o cat | grep '^Error: ')
# Long enough for the traffic to end, the frame to go out, and a restart
# 30 s after the run to have sent a second copy.
sleep $((since + 95 - $(date +%s)))
wait "$player"
frames=$(($(sent "$SERVICE_CALL") - sent_service))
if [ "$result" = "Result=exit-code ExecMainStatus=3 NRestarts=0 ActiveState=failed" ] &&
  [ "$took" -ge 28 ] && [ "$took" -le 33 ] && [[ $cause == *"by the deadline of 30 s: the frame is still queued"* ]] &&
  [ "$frames" -eq 1 ]; then
  ok "slow connect on a busy channel: status 3 at the deadline, after $took s, not tried again ($result), and the frame on the air once: $cause"
else
  bad "slow connect on a busy channel: after $took s, $result, $frames frames on the air: $cause;" \
    "Direwolf heard $(journal -u direwolf.service --since "@$since" | grep -c 'K1ABC>') of the 18 traffic frames"
fi
journal -q -u "$UNIT" --since "@$since" | show
on_air | tail -n 2 | show
systemctl reset-failed "$UNIT"

# The next boot's race: Direwolf not enabled (then the beacon's Wants=
# starts it), and listening only 15 s after it has started.
systemctl disable direwolf.service 2>&1 | show
mkdir -p /etc/systemd/system/direwolf.service.d
cat >/etc/systemd/system/direwolf.service.d/slow-start.conf <<'CONF'
[Service]
ExecStart=
ExecStart=/bin/sh -c 'sleep 15; exec /usr/bin/direwolf -c /etc/direwolf.conf'
CONF
echo "next boot: direwolf.service not enabled, and listening 15 s after it has started"
exit "$FAILED"
