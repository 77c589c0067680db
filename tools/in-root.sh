# SPDX-License-Identifier: MIT
# Runs COMMAND as root in a chroot into ROOT, with a clean environment but
# for JOBS, its output shown; in_root of tools/root-lib.sh runs it in a mount
# namespace of its own:
#   unshare -m -- bash tools/in-root.sh ROOT JOBS COMMAND...
# /proc, /sys and /dev are mounted in the root, and unmounted after.
set -e
root=$1 jobs=$2
shift 2
# A root that is a mount point, so that namespaces made inside the chroot
# (the Direwolf tests make their own) can change its propagation.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 JOBS="$jobs" "$@" </dev/null || status=$?
umount -R "$root"
exit "$status"
