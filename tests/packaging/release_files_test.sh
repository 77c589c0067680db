# SPDX-License-Identifier: MIT
# What packaging/release.sh takes for the project's files, in copies of the
# source tree SOURCE: in a git checkout that another user owns, which git
# will not read for root, the release stops with git's message; outside any
# git work tree, the source package leaves out a .git that git does not
# take for a repository. And the logs' directory, which ./dev.sh test
# empties, is the project's own whatever the environment names.
#   release_files_test.sh SOURCE
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source_dir=$1
[ "$(id -u)" -eq 0 ] || fail "must run as root (for a checkout that another user owns)"

copy() { copy_source "$source_dir" "$1"; }

copy "$scratch/nobody"
git -C "$scratch/nobody" init -q
echo 'a secret key' >"$scratch/nobody/key.gpg"
chown -R nobody: "$scratch/nobody"
status=0
"$scratch/nobody/packaging/release.sh" source >"$scratch/out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "in a checkout that nobody owns, release.sh source exited 0: $(tail -n 5 "$scratch/out")"
grep -q 'dubious ownership' "$scratch/out" || fail "git's message is not shown: $(cat "$scratch/out")"
[ -z "$(find "$scratch/nobody" -name '*.orig.tar.gz')" ] || fail "a source tarball was made"

copy "$scratch/plain"
mkdir "$scratch/plain/.git"
echo 'a secret key' >"$scratch/plain/.git/key.gpg"
(cd "$scratch/plain" && git rev-parse 2>/dev/null) && fail "git takes $scratch/plain for a work tree"
"$scratch/plain/packaging/release.sh" source >"$scratch/out" 2>&1 ||
  fail "outside a git work tree, release.sh source failed: $(tail -n 20 "$scratch/out")"
tarball=$(find "$scratch/plain/build/source" -name '*.orig.tar.gz')
! tar -tzf "$tarball" | grep -q '/\.git/' || fail "the source tarball holds $(tar -tzf "$tarball" | grep '/\.git/')"

logs=$(LOGS=$scratch/precious bash -c 'source "$1/tools/build-lib.sh" && echo "$LOGS"' - "$source_dir")
[ "$logs" = build/logs ] || fail "with LOGS=$scratch/precious in the environment, the logs go to $logs"
