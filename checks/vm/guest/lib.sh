# SPDX-License-Identifier: MIT
# Shared by the scripts that checks/vm/check.sh runs on the booted
# Debian, as root, one a boot. Each check prints "ok: WHAT" or "FAIL: WHAT"
# and the journal lines that show it, indented; the script's exit status
# is the number of checks that failed.

FAILED=0
# The callsigns put in place of the examples' N0CALL-10: the service's,
# and the cron user's script's.
# shellcheck disable=SC2034 # for the scripts that source this file
SERVICE_CALL=N1VM-10 CRON_CALL=N1VM-11
# The cron user, a member of the senders' group tavrin, and a user outside
# it.
CRON_USER=ham
# shellcheck disable=SC2034 # for the scripts that source this file
OUTSIDER=visitor
# The lock, in its directory; and where an older package made it, in
# /run/lock, which any user may write to.
LOCK_DIR=/run/tavrin LOCK=/run/tavrin/tavrin.lock
# shellcheck disable=SC2034 # for the scripts that source this file
OLD_LOCK=/run/lock/tavrin.lock
UNIT=tavrin-beacon.service

ok() { echo "ok: $*"; }
bad() {
  echo "FAIL: $*"
  FAILED=$((FAILED + 1))
}
show() { sed 's/^/    /'; }
# The journal of this boot, with the seconds since boot before each line.
journal() { journalctl -b --no-pager -o short-monotonic "$@"; }
uptime_s() { cut -d. -f1 /proc/uptime; }
prop() { systemctl show -p "$1" --value "$UNIT"; }
# For wait_for, which runs them anew each second.
prop_is() { [ "$(prop "$1")" = "$2" ]; }
prop_is_not() { ! prop_is "$@"; }

# wait_for SECONDS COMMAND...: until COMMAND succeeds, at most SECONDS.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 1
  done
}

# What Direwolf logged as transmitted ("[0L] SRC>DST,PATH:info"), with the
# time; frame CALL: the beacon of CALL as the unit's comment shows it.
on_air() { journal -u direwolf.service | sed 's/\x1b\[[0-9;]*m//g' | grep -E ': \[[0-9]+L\] '; }
frame() { echo "$1>APZTAV,WIDE2-1:>Station on the air"; }
sent() { on_air | grep -cF "L] $(frame "$1")"; }
sent_more_than() { [ "$(sent "$1")" -gt "$2" ]; }

# The lock file as it is at boot: /run is a new tmpfs, and
# systemd-tmpfiles-setup.service makes what tmpfiles.d asks for.
lock_as_at_boot() {
  rm -rf "$LOCK_DIR"
  systemd-tmpfiles --create
}
# outsider_makes_no_lock WHEN: the check that the user outside the group,
# with no lock directory there yet, can make neither the directory (/run is
# root's alone) nor the lock.
outsider_makes_no_lock() {
  local mkdir_status status
  runuser -u "$OUTSIDER" -- mkdir "$LOCK_DIR" >outsider-mkdir.txt 2>&1
  mkdir_status=$?
  runuser -u "$OUTSIDER" -- flock -n "$LOCK" true >outsider.txt 2>&1
  status=$?
  if [ "$mkdir_status" -ne 0 ] && [ "$status" -eq 66 ] && [ ! -e "$LOCK_DIR" ]; then
    ok "lock: $1, $OUTSIDER can make neither $LOCK_DIR ($(cat outsider-mkdir.txt)) nor $LOCK (status 66, $(cat outsider.txt))"
  else
    bad "lock: $1, $OUTSIDER: mkdir status $mkdir_status, flock status $status; $LOCK_DIR: $(owner "$LOCK_DIR")"
  fi
}
# owner [FILE]: its owner, group and mode (the lock's by default).
owner() { stat -c '%U:%G %a' "${1:-$LOCK}" 2>/dev/null || echo missing; }
lock_owner() { echo "$(owner "$LOCK_DIR"), $(owner)"; }

# cron_next_minute: the cron user's crontab (the README's lines) made to run
# the beacon script at the next minute that is at least 5 s away; prints
# that minute.
cron_next_minute() {
  local minute
  minute=$(date -d "@$(($(date +%s) + 65))" +%-M)
  sed "s/^[0-9,]* \* \* \* \*/$minute * * * */" crontab >crontab.now
  crontab -u "$CRON_USER" crontab.now
  echo "$minute"
}
# Cron's lines of the runs of the cron user's job, and what the runs
# logged (logger -t tavrin-beacon: tavrin-confirm's line of a transmission,
# or the text of a failure).
cron_journal() {
  journal -t CRON | grep -F "($CRON_USER) CMD"
  cron_logged
}
cron_logged() { journal -q "_UID=$(id -u "$CRON_USER")" -t tavrin-beacon; }
cron_failures() { cron_logged | grep -v "$TRANSMITTED"; }
cron_logged_transmission() { cron_logged | grep -q "$TRANSMITTED"; }
# What tavrin-confirm -v prints of a frame that Direwolf transmitted.
TRANSMITTED=': transmitted on channel 0 at [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$'

# unit_with SED: the service with its ExecStart= line changed by the sed
# command SED, through a drop-in in /run; unit_as_installed removes it.
unit_with() {
  mkdir -p "/run/systemd/system/$UNIT.d"
  {
    echo "[Service]"
    echo "ExecStart="
    sed -n "/^ExecStart=/{$1;p}" "/etc/systemd/system/$UNIT"
  } >"/run/systemd/system/$UNIT.d/changed.conf"
  systemctl daemon-reload
}
unit_as_installed() {
  rm -r "/run/systemd/system/$UNIT.d"
  systemctl daemon-reload
  systemctl reset-failed "$UNIT" 2>/dev/null
}
# The command that the drop-in of unit_with runs.
changed_command() { sed -n 's/^ExecStart=\(.\)/\1/p' "/run/systemd/system/$UNIT.d/changed.conf"; }

# service_sends: starts the service; succeeds when its run ended well at
# the first try and its frame went out. Sets RESULT (service_result), SINCE
# (the start, for journal --since) and TOOK (seconds the start took).
service_sends() {
  local before
  before=$(sent "$SERVICE_CALL") SINCE=$(date +%s)
  systemctl start "$UNIT"
  # shellcheck disable=SC2034 # for the scripts that source this file
  RESULT=$(service_result) TOOK=$(($(date +%s) - SINCE))
  [ "$RESULT" = "Result=success ExecMainStatus=0 NRestarts=0 ActiveState=inactive" ] &&
    wait_for 20 sent_more_than "$SERVICE_CALL" "$before"
}

# The beacon service's last run: "Result=... ExecMainStatus=... NRestarts=...
# ActiveState=...".
service_result() {
  echo "Result=$(prop Result) ExecMainStatus=$(prop ExecMainStatus) NRestarts=$(prop NRestarts) ActiveState=$(prop ActiveState)"
}
