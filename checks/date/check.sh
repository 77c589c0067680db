#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves that the suite passes on any date: ./dev.sh test in a clone of this
# checkout's commit (build/date-check/tree, made anew), first with
# this machine's clock, which also sets up what the tests need and builds
# every preset; then, for each DATE, again with the clock of every process
# of the suite set to DATE by libfaketime (FAKETIME="+SECONDS", an offset,
# so the clock runs on from DATE and all processes agree on it), in a
# network namespace with only loopback, so that it also proves the suite
# offline once set up. The builds are not redone: nothing changed.
#
# The dates are those that catch a date put wrong: the first day of a
# year, the last day of February in a common year, a leap day, the last
# day of a 30-day month, the last minutes of a year (the suite runs into
# the next), and a date past 19 January 2038, where a 32-bit time_t ends.
# They lie ahead, as a suite runs on a date after the files it is given.
# Each DATE is "YYYY-MM-DD" (at 12:00) or "YYYY-MM-DD HH:MM", UTC.
#
# libfaketime reaches every dynamically linked program, qemu-user among
# them and so the emulated programs' clock; a statically linked program run
# natively (the static preset's tests) keeps the real clock, and so do the
# fuzz targets, which fuzz/run.sh starts with nothing preloaded. The
# monotonic clock stays real: qemu-user makes an emulated program's sleeps
# and waits with system calls of its own, which libfaketime never sees, so
# a wait until a faked monotonic time would last the offset (libfaketime
# 0.9.10 for its part ends a sleep until a real monotonic time at once, so
# the suite's programs sleep for a span). A file's time stays the real
# clock's (FAKE_UTIME=1), as the kernel stamps what a program writes with
# it: a file touched at a faked "now" would be newer than the build outputs
# made from it, for ever.
#
# One line a date, with the suite's verdict; a last line for them all.
#   checks/date/check.sh [DATE...]
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "date-check: must run as root" >&2; exit 1; }
command -v faketime >/dev/null || { echo "date-check: faketime is not installed" >&2; exit 1; }

dates=("$@")
[ ${#dates[@]} -gt 0 ] ||
  dates=("2028-01-01" "2027-02-28" "2028-02-29" "2027-04-30" "2027-12-31 23:55" "2038-02-01")
for date in "${dates[@]}"; do
  if ! [[ $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2})?$ ]] || ! date -u -d "$date" >/dev/null 2>&1; then
    echo "date-check: not a date: \"$date\" (YYYY-MM-DD or \"YYYY-MM-DD HH:MM\", UTC)" >&2
    exit 2
  fi
done

dir=$PWD/build/date-check
tree=$dir/tree
rm -rf "${tree:?}"
mkdir -p "$dir"
git clone --quiet "$PWD" "$tree"

# run LABEL LOG COMMAND...: ./dev.sh test as COMMAND runs it, and its line;
# the stages' logs are kept beside LOG, in LOG's name less .log.
failed=()
run() {
  local label=$1 log=$2 status=0 verdict
  shift 2
  (cd "$tree" && "$@" ./dev.sh test) </dev/null >"$log" 2>&1 || status=$?
  rm -rf "${log%.log}" && cp -r "$tree/build/logs" "${log%.log}"
  verdict=$(grep '^tests: ' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "date-check: $label: passed ($verdict)"
  else
    failed+=("$label")
    echo "date-check: $label: FAILED (${verdict:-exit status $status}; log $log)"
    grep 'FAILED, log\|not run:' "$log" | sed "s|FAILED, log build/logs/|FAILED, log ${log%.log}/|; s/^/  /"
  fi
}

# in_clock SECONDS COMMAND...: COMMAND with the clock SECONDS ahead (or
# behind), in a network namespace with only loopback up.
in_clock() {
  local offset=$1
  shift
  [[ $offset == -* ]] || offset=+$offset
  # shellcheck disable=SC2016 # expanded by that shell
  unshare -n -- env FAKETIME="$offset" FAKETIME_DONT_FAKE_MONOTONIC=1 FAKE_UTIME=1 \
    ASAN_OPTIONS=verify_asan_link_order=0 QEMU_UNSET_ENV=LD_PRELOAD \
    sh -c 'ip link set lo up && exec faketime -f "$FAKETIME" "$@"' - "$@"
}

run "today ($(date -u '+%F %H:%M') UTC, this machine's clock)" "$dir/today.log"
for date in "${dates[@]}"; do
  [[ $date == *:* ]] || date+=" 12:00"
  offset=$(($(date -u -d "$date" +%s) - $(date +%s)))
  run "$date UTC" "$dir/${date// /T}.log" in_clock "$offset"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "date-check: FAILED for ${failed[*]}"
  exit 1
fi
echo "date-check: passed for today and $(printf '%s, ' "${dates[@]}" | sed 's/, $//')"
