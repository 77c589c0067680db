#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# full_tmpfs.sh DIR COMMAND...: runs COMMAND with a tmpfs of 4 KiB mounted
# on the directory DIR and filled to the last byte by one file, filler, in
# a mount namespace of its own, so that no file can grow there. The mount
# namespace belongs to a user namespace of its own, where the caller is
# root, so that this works for any user and in a chroot whose root is no
# mount point (a package build's): the mounts it copies are then slaves,
# and the tmpfs cannot reach the caller's namespace. Then writes the names of the
# files left in DIR, one a line, to DIR.left outside it, and exits with
# COMMAND's status.
set -euo pipefail

if [ -z "${TAVRIN_FULL_TMPFS:-}" ]; then
  TAVRIN_FULL_TMPFS=1 exec unshare --map-root-user --mount --propagation unchanged -- bash "$0" "$@"
fi

dir=$1
shift
mount -t tmpfs -o size=4k tavrin-full "$dir"
head -c 4096 /dev/zero >"$dir/filler"
# A 4 KiB file takes the one page there is: a byte more does not fit.
if printf x >>"$dir/filler" 2>/dev/null; then
  echo "full_tmpfs.sh: the tmpfs on $dir is not full" >&2
  exit 1
fi
status=0
"$@" || status=$?
for file in "$dir"/* "$dir"/.[!.]*; do
  [ -e "$file" ] && [ "$file" != "$dir/filler" ] && basename "$file"
done >"$dir.left" || true
exit "$status"
