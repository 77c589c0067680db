#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A static release tarball of the configured static build BUILD_DIR: the
# files of its install component tarball (cmake/install.cmake) under
# tavrin-VERSION/, byte for byte; the tool, the receiver and tavrin-confirm stripped,
# statically linked, for the build's board (file(1)'s machine, the row's
# instruction-set check) and running (under qemu-user for another
# architecture, as the processor of its oldest board, with no C library to
# lean on).
#   tarball-check.sh TARBALL BUILD_DIR
set -euo pipefail
# shellcheck source=../tools/check-lib.sh
source "$(dirname "$0")/../tools/check-lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "${scratch:?}"' EXIT
tarball=$1 build=$2
build_facts "$build"
version=$TAVRIN_VERSION name=$TAVRIN_BOARD
[ -n "$name" ] || fail "$build is the build of no board"

mkdir "$scratch/tarball" "$scratch/installed"
tar -xzf "$tarball" -C "$scratch/tarball"
cmake --install "$build" --component tarball --strip --prefix "$scratch/installed/tavrin-$version" >/dev/null
listing() { (cd "$1" && find . | sort); }
diff -u --label "install component tarball" --label tarball \
  <(listing "$scratch/installed") <(listing "$scratch/tarball") || fail "tarball contents"
diff -r "$scratch/installed" "$scratch/tarball" || fail "tarball files"

dir=$scratch/tarball/tavrin-$version
machine=$(board "$name" machine)
for program in tavrin tavrin-receiver tavrin-confirm; do
  [ -x "$dir/$program" ] || fail "$program is not executable"
  description=$(file -b "$dir/$program")
  for want in "$machine" "statically linked" "stripped"; do
    [[ $description == *"$want"* ]] || fail "file says of $program '$description', not '$want'"
  done
  [[ $description != *"not stripped"* ]] || fail "file says of $program '$description'"
done
board_checks "$name" "$dir/tavrin" "$dir/tavrin-receiver" "$dir/tavrin-confirm"
printed=$(run_on_board "$name" "$dir/tavrin" --version) || fail "tavrin --version exited with status $?"
[ "$printed" = "tavrin $version" ] || fail "tavrin --version printed '$printed'"
run_on_board "$name" "$dir/tavrin-receiver" --help >/dev/null || fail "tavrin-receiver --help exited with status $?"
printed=$(run_on_board "$name" "$dir/tavrin-confirm" --version) || fail "tavrin-confirm --version exited with status $?"
[ "$printed" = "tavrin-confirm $version" ] || fail "tavrin-confirm --version printed '$printed'"
echo "ok: $(basename "$tarball")"
