#!/bin/bash
# SPDX-License-Identifier: MIT
# /usr/local/sbin/pi-runner in the Pi image, started by pi-runner.service
# once the system is up: runs job.sh from the job disk (the USB stick,
# /dev/sda, that tests/pi/check.sh attaches) with its output on the serial
# console, then switches the machine off. Without a job disk it switches it
# off too, after saying so.
set -u
for _ in $(seq 600); do [ -b /dev/sda ] && break; sleep 0.1; done
if ! [ -b /dev/sda ] || ! mount -o rw /dev/sda /mnt; then
  echo "pi-runner: no job disk"
else
  (cd /mnt && bash ./job.sh)
  echo "pi-runner: job.sh exited with status $?"
  umount /mnt
fi
sync
systemctl poweroff
