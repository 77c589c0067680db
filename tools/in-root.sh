# SPDX-License-Identifier: MIT
# Runs COMMAND as root in a chroot into ROOT, with a clean environment but
# for JOBS, its output shown; in_root of tools/root-lib.sh runs it in a mount
# namespace of its own:
#   unshare -m -- bash tools/in-root.sh ROOT JOBS COMMAND...
# /proc, /sys and /dev are mounted in the root, and unmounted after; a
# process the command leaves running there fails it.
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

# The processes still running in the root. One on its way out (an agent told
# to stop returns before it has) keeps /dev busy for a moment; one still
# there after 10 s was left behind by the command, which fails for it.
in_the_root() {
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$root" 2>/dev/null | cut -d / -f 3
}
for ((tenth = 0; tenth < 100; tenth++)); do
  left=$(in_the_root)
  [ -n "$left" ] || break
  sleep 0.1
done
if [ -n "$left" ]; then
  for pid in $left; do
    echo "in-root: left running in $root: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done
  [ "$status" -ne 0 ] || status=1
  sleep 0.5
fi
umount -R "$root"
exit "$status"
