# SPDX-License-Identifier: MIT
# apt_get (tools/build-lib.sh), which every apt-get of dev.sh and the
# packaging scripts goes through, waits while another apt holds the lists'
# lock, which apt's own DPkg::Lock::Timeout does not cover: held for a while
# and released, the update goes on; never released, it fails after its
# timeout with a line that names the lock. apt-get update runs here on a
# scratch lists directory with no sources, so that it reaches no mirror and
# leaves this machine's apt alone; the other apt is a process holding the
# lock as apt does, with fcntl (File::FcntlLock).
#   apt_lock_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
command -v apt-get >/dev/null || fail "apt-get is not installed"
perl -MFile::FcntlLock -e 1 2>/dev/null || fail "File::FcntlLock is not installed (libfile-fcntllock-perl)"

mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/parts"
lock=$scratch/lists/lock
offline=(-o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache"
  -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$scratch/parts")

# hold_lock SECONDS: holds the lock for SECONDS, then writes "released" to
# $scratch/holder, in the background; returns once the lock is held.
hold_lock() {
  rm -f "$scratch/holder"
  perl -MFile::FcntlLock -e '
    open(my $file, ">>", $ARGV[0]) or die "open $ARGV[0]: $!";
    my $lock = File::FcntlLock->new(l_type => F_WRLCK);
    $lock->lock($file, F_SETLK) or die "lock: " . $lock->error;
    open(my $note, ">", $ARGV[2]) or die; print $note "held\n"; close $note;
    sleep $ARGV[1];
    open($note, ">", $ARGV[2]) or die; print $note "released\n"; close $note;
  ' "$lock" "$1" "$scratch/holder" &
  for _ in $(seq 100); do [ -s "$scratch/holder" ] && return 0; sleep 0.05; done
  fail "the holder did not take $lock"
}

# Held for 3 s and released: apt_get waits, then the update passes.
hold_lock 3
TAVRIN_APT_LOCK_TIMEOUT=60 apt_get "${offline[@]}" update >"$scratch/out" 2>&1 ||
  fail "apt_get update failed while the lock was held for a while: $(cat "$scratch/out")"
[ "$(cat "$scratch/holder")" = released ] ||
  fail "apt_get update passed while the lock was still held: $(cat "$scratch/out")"
wait

# Never released (within the test): after its timeout, a failure naming the lock.
hold_lock 60
holder=$!
status=0
TAVRIN_APT_LOCK_TIMEOUT=2 apt_get "${offline[@]}" update >"$scratch/out" 2>&1 || status=$?
kill "$holder"
[ "$status" -ne 0 ] || fail "apt_get update passed while the lock was held"
grep -qF "the lock $lock was still held by another process after 2 s" "$scratch/out" ||
  fail "apt_get's failure does not name the lock $lock: $(cat "$scratch/out")"
echo "ok: apt_get waits for the lists' lock, and names it when it stays held"
