#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A static release tarball: exactly these files under tavrin-0.1.0/, the tool
# and the receiver stripped, statically linked and for ARCH, and running
# (under qemu-user for another architecture, as the processor of its oldest
# board, with no C library to lean on).
#   tarball_test.sh TARBALL ARCH    (ARCH: amd64, arm64 or arm)
source "$(dirname "$0")/lib.sh"
tarball=$1 arch=$2

tar -tzf "$tarball" | sort >"$scratch/contents"
diff -u --label expected --label tarball - "$scratch/contents" <<'FILES' || fail "tarball contents"
tavrin-0.1.0/
tavrin-0.1.0/LICENSE
tavrin-0.1.0/README.md
tavrin-0.1.0/completions/
tavrin-0.1.0/completions/_tavrin
tavrin-0.1.0/completions/_tavrin-receiver
tavrin-0.1.0/completions/tavrin-receiver.bash
tavrin-0.1.0/completions/tavrin-receiver.fish
tavrin-0.1.0/completions/tavrin.bash
tavrin-0.1.0/completions/tavrin.fish
tavrin-0.1.0/doc/
tavrin-0.1.0/doc/aprs.md
tavrin-0.1.0/examples/
tavrin-0.1.0/examples/tavrin-beacon.service
tavrin-0.1.0/examples/tavrin-beacon.timer
tavrin-0.1.0/examples/tavrin.tmpfiles
tavrin-0.1.0/tavrin
tavrin-0.1.0/tavrin-receiver
tavrin-0.1.0/tavrin-receiver.1
tavrin-0.1.0/tavrin.1
FILES

tar -xzf "$tarball" -C "$scratch"
dir=$scratch/tavrin-0.1.0
case $arch in
  amd64) machine=x86-64 ;;
  arm64) machine=aarch64 ;;
  arm) machine="32-bit LSB executable, ARM, EABI5" ;;
  *) fail "unknown architecture $arch" ;;
esac
for program in tavrin tavrin-receiver; do
  [ -x "$dir/$program" ] || fail "$program is not executable"
  description=$(file -b "$dir/$program")
  for want in "$machine" "statically linked" "stripped"; do
    [[ $description == *"$want"* ]] || fail "file says of $program '$description', not '$want'"
  done
  [[ $description != *"not stripped"* ]] || fail "file says of $program '$description'"
  [ "$arch" != arm ] || runs_on_armv6 "$dir/$program"
done
version=$(run_on_board "$arch" "$dir/tavrin" --version) || fail "tavrin --version exited with status $?"
[ "$version" = "tavrin 0.1.0" ] || fail "tavrin --version printed '$version'"
run_on_board "$arch" "$dir/tavrin-receiver" --help >/dev/null || fail "tavrin-receiver --help exited with status $?"
echo "ok: $(basename "$tarball")"
