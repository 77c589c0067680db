#!/bin/bash
# SPDX-License-Identifier: MIT
# The first boot: the station set up as the README says. The package
# installed with apt; Direwolf as Debian's direwolf.service with the
# README's configuration in /etc/direwolf.conf; the README's commands of
# "Beacons from systemd" run in order (readme-commands), with the callsign
# put in the copied service; the cron user with the README's script.
# The package is installed as an upgrade of an older one (old/), whose
# tmpfiles.d entry made the lock in /run/lock, as the packages did before
# the lock had a directory of its own; a user outside the senders' group
# tries to make the lock before either. With the file without-tmpfiles in
# the job, the package's tmpfiles.d entry and the lock it made are removed
# after the install.
set -uo pipefail
source ./lib.sh

. /etc/os-release
echo "system: $PRETTY_NAME, $(systemctl --version | head -n 1), Direwolf $(dpkg-query -W -f='${Version}' direwolf), kernel $(uname -r), up $(uptime_s) s"
# What the older package's lock in /run/lock (world-writable, sticky) was
# about: a user may open a file there only if it is the user's or root's.
if [ "$(sysctl -n fs.protected_regular)" -ge 1 ]; then
  ok "$(sysctl fs.protected_regular), as on a standard Debian"
else
  bad "$(sysctl fs.protected_regular): not the system a station runs"
fi

# A user outside the group, before any package.
useradd -m "$OUTSIDER"
outsider_makes_no_lock "before the install"

# install NAME DEB...: apt-get install of the package files DEB.
install_deb() {
  local name=$1
  shift
  if DEBIAN_FRONTEND=noninteractive apt-get install -y "$@" >apt.log 2>&1; then
    ok "$name with apt: $(dpkg-query -W -f='${Package} ${Version} ${Architecture}' tavrin)"
  else
    bad "$name: apt-get install $*:"
    show <apt.log
    exit "$FAILED"
  fi
}
install_deb "the older package installed" ./old/tavrin_*.deb
old_lock="$(owner "$OLD_LOCK") $(stat -c %i "$OLD_LOCK" 2>/dev/null)"
echo "the older package's $OLD_LOCK: $old_lock"
install_deb "upgraded" ./tavrin_*.deb
# The group first (its sysusers.d entry), then the lock that it may open
# (tmpfiles.d): in that order at install, and at boot. The older lock left
# as it was.
if [ "$(lock_owner)" = "root:tavrin 750, root:tavrin 660" ] && getent group tavrin >/dev/null; then
  ok "the install made the group $(getent group tavrin) and $LOCK_DIR, $LOCK: $(lock_owner)"
else
  bad "$LOCK_DIR, $LOCK after the install: $(lock_owner); group tavrin: $(getent group tavrin || echo missing)"
fi
if [ "$(owner "$OLD_LOCK") $(stat -c %i "$OLD_LOCK")" = "$old_lock" ] && ! grep -v '^#' /usr/lib/tmpfiles.d/tavrin.conf | grep -q /run/lock; then
  ok "the upgrade left the older package's $OLD_LOCK alone ($old_lock, owner, mode, inode), and no entry names it"
else
  bad "after the upgrade, $OLD_LOCK: $(owner "$OLD_LOCK") $(stat -c %i "$OLD_LOCK" 2>/dev/null), was $old_lock"
fi
# The same user once the entry is applied: the lock is there, closed to it,
# and no file can be made beside it.
runuser -u "$OUTSIDER" -- flock -n "$LOCK" true >outsider.txt 2>&1
status=$?
runuser -u "$OUTSIDER" -- touch "$LOCK_DIR/other.lock" >outsider-touch.txt 2>&1
touch_status=$?
if [ "$status" -eq 66 ] && grep -q 'Permission denied' outsider.txt && [ "$touch_status" -ne 0 ] && [ ! -e "$LOCK_DIR/other.lock" ]; then
  ok "after the install, $OUTSIDER can neither open $LOCK (status 66, $(cat outsider.txt)) nor make a file beside it ($(cat outsider-touch.txt))"
else
  bad "after the install, $OUTSIDER: flock status $status ($(cat outsider.txt)), touch status $touch_status"
fi
if systemctl show -p After --value systemd-tmpfiles-setup.service | grep -qw systemd-sysusers.service; then
  ok "at boot, systemd-tmpfiles-setup.service runs after systemd-sysusers.service"
else
  bad "systemd-tmpfiles-setup.service is not ordered after systemd-sysusers.service"
fi
if [ -e without-tmpfiles ]; then
  rm -rf /usr/lib/tmpfiles.d/tavrin.conf "$LOCK_DIR"
  echo "note: the package's /usr/lib/tmpfiles.d/tavrin.conf and $LOCK_DIR removed"
fi

# What the README says of Debian's unit without /etc/direwolf.conf.
if ! systemctl start direwolf.service 2>/dev/null && journal -u direwolf.service | grep -q 'Assertion failed'; then
  ok "direwolf.service does not start without /etc/direwolf.conf:"
else
  bad "direwolf.service without /etc/direwolf.conf: $(systemctl is-active direwolf.service)"
fi
journal -u direwolf.service | show
install -m 644 direwolf.conf /etc/direwolf.conf
while IFS= read -r command; do
  echo "# $command"
  if bash -c "$command" >out.txt 2>&1; then show <out.txt; else show <out.txt; bad "$command"; fi
  case $command in
    cp\ *tavrin-beacon.*)
      sed -i "s/N0CALL-10/$SERVICE_CALL/g" /etc/systemd/system/tavrin-beacon.service
      echo "(callsign: N0CALL-10 made $SERVICE_CALL in /etc/systemd/system/tavrin-beacon.service)"
      ;;
  esac
done <readme-commands

changed=$(diff /usr/share/doc/tavrin/examples/tavrin-beacon.service /etc/systemd/system/tavrin-beacon.service |
  grep '^[<>]' | grep -v "N0CALL-10" | grep -cv "$SERVICE_CALL")
if cmp -s /usr/share/doc/tavrin/examples/tavrin-beacon.timer /etc/systemd/system/tavrin-beacon.timer &&
  [ "$changed" -eq 0 ]; then
  ok "the units in /etc/systemd/system are the package's, but for the callsign"
else
  bad "the units in /etc/systemd/system differ from the package's by more than the callsign"
fi
if [ "$(systemctl is-enabled direwolf.service)" = enabled ] && [ "$(systemctl is-active direwolf.service)" = active ]; then
  ok "direwolf.service enabled and running"
else
  bad "direwolf.service: $(systemctl is-enabled direwolf.service), $(systemctl is-active direwolf.service)"
fi
if [ "$(systemctl is-enabled tavrin-beacon.timer)" = enabled ]; then
  ok "tavrin-beacon.timer enabled, up $(uptime_s) s"
else
  bad "tavrin-beacon.timer: $(systemctl is-enabled tavrin-beacon.timer)"
fi

# The older package's lock is no longer used: held, the unit sends at once.
exec {old}<"$OLD_LOCK"
flock -n "$old" || bad "root cannot hold $OLD_LOCK"
if service_sends && [ "$TOOK" -lt 30 ]; then
  ok "the older $OLD_LOCK held by root: the unit sent in $TOOK s, through $LOCK ($RESULT)"
else
  bad "the older $OLD_LOCK held by root: the unit: $RESULT, after $TOOK s"
fi
journal -q -u "$UNIT" --since "@$SINCE" | show
exec {old}<&-

# The README's cron user, a member of the senders' group; the user outside
# it is made above.
useradd -m "$CRON_USER"
usermod -a -G tavrin "$CRON_USER"
sed "s/N0CALL-10/$CRON_CALL/g" tavrin-beacon >/usr/local/bin/tavrin-beacon
chmod +x /usr/local/bin/tavrin-beacon
echo "cron user $CRON_USER ($(id -nG "$CRON_USER")), with the README's script as /usr/local/bin/tavrin-beacon (callsign $CRON_CALL)"
exit "$FAILED"
