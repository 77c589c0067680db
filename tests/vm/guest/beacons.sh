#!/bin/bash
# SPDX-License-Identifier: MIT
# The second boot, of the station as setup.sh left it: the timer's first
# beacon after boot; the cron user and the service through the one lock,
# each order; a command-line error (status 2) not tried again; a held lock
# waited for, and one held past the bound given up on. Then readies the
# third boot (race.sh): Direwolf not enabled, as Debian installs it, and
# slow to listen.
set -uo pipefail
source ./lib.sh
echo "up $(uptime_s) s; $LOCK at boot: $(lock_owner)"

# The timer's first run: 2 min after boot (OnBootSec=) and within the
# timer's default accuracy of 1 min.
if wait_for 300 sent_more_than "$SERVICE_CALL" 0; then
  wait_for 30 test "$(prop ActiveState)" != activating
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

# The cron user after the service, whose run made no lock file of its own.
sent_cron=$(sent "$CRON_CALL")
minute=$(cron_next_minute)
if wait_for 90 sent_more_than "$CRON_CALL" "$sent_cron" && [ -z "$(cron_failures)" ]; then
  ok "service, then cron user: the cron job of minute $minute sent its frame; $LOCK: $(lock_owner)"
else
  bad "service, then cron user: the cron job of minute $minute sent nothing, or failed; $LOCK: $(lock_owner)"
fi
cron_journal | show
on_air | tail -n 1 | show

# The cron user first, then the service, from the lock file as at boot.
lock_as_at_boot
echo "$LOCK as at boot: $(lock_owner)"
sent_cron=$(sent "$CRON_CALL") sent_service=$(sent "$SERVICE_CALL")
minute=$(cron_next_minute)
if wait_for 90 sent_more_than "$CRON_CALL" "$sent_cron" && [ -z "$(cron_failures)" ]; then
  systemctl start "$UNIT"
  result=$(service_result)
  if [ "$result" = "Result=success ExecMainStatus=0 NRestarts=0 ActiveState=inactive" ] &&
    wait_for 20 sent_more_than "$SERVICE_CALL" "$sent_service"; then
    ok "cron user, then service: both frames went out ($result); $LOCK: $(lock_owner)"
  else
    bad "cron user, then service: the service's run after the cron job's: $result; $LOCK: $(lock_owner)"
  fi
else
  bad "cron user, then service: the cron job of minute $minute sent nothing; $LOCK: $(lock_owner)"
fi
crontab -u "$CRON_USER" -r
cron_journal | tail -n 2 | show
journal -q -u "$UNIT" | tail -n 4 | show
on_air | tail -n 2 | show

# A command-line error, from the unit with -p 0 in its ExecStart.
mkdir -p "/run/systemd/system/$UNIT.d"
{
  echo "[Service]"
  echo "ExecStart="
  sed -n 's/^ExecStart=\(.*\) -p 8000 /ExecStart=\1 -p 0 /p' "/etc/systemd/system/$UNIT"
} >"/run/systemd/system/$UNIT.d/bad-port.conf"
systemctl daemon-reload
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
rm -r "/run/systemd/system/$UNIT.d"
systemctl daemon-reload
systemctl reset-failed "$UNIT"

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
