# SPDX-License-Identifier: MIT
# packaging/lintian.sh, which the release and source-check take lintian's
# verdict from, fails when lintian itself fails: on a file that is not there,
# lintian prints no tag at all and says so by its status alone.
#   lintian_status_test.sh LINTIAN_SH
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
status=0
bash "$1" "$scratch/no-such-package.deb" >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "lintian.sh on a missing file exited $status: $(cat "$scratch/out")"
grep -q 'lintian itself failed' "$scratch/out" || fail "lintian.sh does not say that lintian failed: $(cat "$scratch/out")"
echo "ok: lintian's own failure is lintian.sh's status 2"
