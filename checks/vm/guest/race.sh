#!/bin/bash
# SPDX-License-Identifier: MIT
# The third boot: the boot race. Direwolf is not enabled, so the timer's
# first run starts it (Wants=) and sends before it listens; the send fails
# with "Connection refused" (status 1) and the service tries again 30 s
# later (Restart=on-failure), when Direwolf listens.
set -uo pipefail
source ./lib.sh
echo "up $(uptime_s) s; direwolf.service $(systemctl is-enabled direwolf.service), $(systemctl is-active direwolf.service)"

if wait_for 330 sent_more_than "$SERVICE_CALL" 0; then
  wait_for 30 prop_is_not ActiveState activating
  result=$(service_result)
  if [ "$result" = "Result=success ExecMainStatus=0 NRestarts=1 ActiveState=inactive" ] &&
    journal -q -u "$UNIT" | grep -q 'ConnectionRefused'; then
    ok "boot race: refused at the first try, sent at the second ($result)"
  else
    bad "boot race: $result"
  fi
else
  bad "boot race: no frame of $SERVICE_CALL 330 s after the job's start: $(service_result)"
fi
journal -q -u tavrin-beacon.timer -u "$UNIT" | show
journal -u direwolf.service | grep -E 'Started|Ready to accept AGW' | show
on_air | show
exit "$FAILED"
