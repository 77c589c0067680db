#!/bin/bash
# SPDX-License-Identifier: MIT
# The first boot: the station set up as the README says. The package
# installed with apt; Direwolf as Debian's direwolf.service with the
# README's configuration in /etc/direwolf.conf; the README's commands of
# "Beacons from systemd" run in order (readme-commands), with the callsign
# put in the copied service; the cron user with the README's script.
# With the file without-tmpfiles in the job, the package's tmpfiles.d entry
# and the lock file it made are removed after the install.
set -uo pipefail
source ./lib.sh

. /etc/os-release
echo "system: $PRETTY_NAME, $(systemctl --version | head -n 1), Direwolf $(dpkg-query -W -f='${Version}' direwolf), kernel $(uname -r), up $(uptime_s) s"
# What makes the lock file's owner matter: a user may open a file in
# /run/lock (world-writable, sticky) only if it is the user's or root's.
if [ "$(sysctl -n fs.protected_regular)" -ge 1 ]; then
  ok "$(sysctl fs.protected_regular), as on a standard Debian"
else
  bad "$(sysctl fs.protected_regular): not the system a station runs"
fi

if DEBIAN_FRONTEND=noninteractive apt-get install -y ./tavrin_*.deb >apt.log 2>&1; then
  ok "installed with apt: $(dpkg-query -W -f='${Package} ${Version} ${Architecture}' tavrin)"
else
  bad "apt-get install ./tavrin_*.deb:"
  show <apt.log
  exit "$FAILED"
fi
# The group first (its sysusers.d entry), then the lock that it may open
# (tmpfiles.d): in that order at install, and at boot.
if [ "$(lock_owner)" = "root:tavrin 660" ] && getent group tavrin >/dev/null; then
  ok "the install made the group $(getent group tavrin) and $LOCK: $(lock_owner)"
else
  bad "$LOCK after the install: $(lock_owner); group tavrin: $(getent group tavrin || echo missing)"
fi
if systemctl show -p After --value systemd-tmpfiles-setup.service | grep -qw systemd-sysusers.service; then
  ok "at boot, systemd-tmpfiles-setup.service runs after systemd-sysusers.service"
else
  bad "systemd-tmpfiles-setup.service is not ordered after systemd-sysusers.service"
fi
if [ -e without-tmpfiles ]; then
  rm -f /usr/lib/tmpfiles.d/tavrin.conf "$LOCK"
  echo "note: the package's /usr/lib/tmpfiles.d/tavrin.conf and $LOCK removed"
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

# The README's cron user, a member of the senders' group; and a user
# outside it.
useradd -m "$CRON_USER"
usermod -a -G tavrin "$CRON_USER"
useradd -m "$OUTSIDER"
sed "s/N0CALL-10/$CRON_CALL/g" tavrin-beacon >/usr/local/bin/tavrin-beacon
chmod +x /usr/local/bin/tavrin-beacon
echo "cron user $CRON_USER ($(id -nG "$CRON_USER")), with the README's script as /usr/local/bin/tavrin-beacon (callsign $CRON_CALL)"
exit "$FAILED"
