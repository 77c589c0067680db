#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch DESTDIR puts exactly these files in place;
# the loopback receiver is not among them.
#   install_test.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
build=$1

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
(cd "$scratch/root" && find . -not -type d | sort) >"$scratch/installed"
diff -u --label expected --label installed - "$scratch/installed" <<'FILES' || fail "installed files"
./usr/bin/tavrin
./usr/share/bash-completion/completions/tavrin
./usr/share/fish/vendor_completions.d/tavrin.fish
./usr/share/man/man1/tavrin.1.gz
./usr/share/zsh/vendor-completions/_tavrin
FILES

[ -x "$scratch/root/usr/bin/tavrin" ] || fail "usr/bin/tavrin is not executable"
zcat "$scratch/root/usr/share/man/man1/tavrin.1.gz" | grep -q '^\.TH TAVRIN 1 ' ||
  fail "the installed manual page is not tavrin(1)"
echo "ok: installed layout"
