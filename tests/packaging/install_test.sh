#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch DESTDIR puts exactly these files in place:
# the tool, the loopback receiver and tavrin-confirm, each with its manual page and
# completions, and the example systemd units; its component tarball, the
# directory of the release tarballs, these.
#   install_test.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
build=$1

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
(cd "$scratch/root" && find . -not -type d | sort) >"$scratch/installed"
diff -u --label expected --label installed - "$scratch/installed" <<'FILES' || fail "installed files"
./usr/bin/tavrin
./usr/bin/tavrin-confirm
./usr/bin/tavrin-receiver
./usr/share/bash-completion/completions/tavrin
./usr/share/bash-completion/completions/tavrin-confirm
./usr/share/bash-completion/completions/tavrin-receiver
./usr/share/doc/tavrin/examples/tavrin-beacon.service
./usr/share/doc/tavrin/examples/tavrin-beacon.timer
./usr/share/fish/vendor_completions.d/tavrin-confirm.fish
./usr/share/fish/vendor_completions.d/tavrin-receiver.fish
./usr/share/fish/vendor_completions.d/tavrin.fish
./usr/share/man/man1/tavrin-confirm.1.gz
./usr/share/man/man1/tavrin-receiver.1.gz
./usr/share/man/man1/tavrin.1.gz
./usr/share/zsh/vendor-completions/_tavrin
./usr/share/zsh/vendor-completions/_tavrin-confirm
./usr/share/zsh/vendor-completions/_tavrin-receiver
FILES

for program in tavrin tavrin-receiver tavrin-confirm; do
  [ -x "$scratch/root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
  zcat "$scratch/root/usr/share/man/man1/$program.1.gz" | grep -q "^\\.TH ${program^^} 1 " ||
    fail "the installed manual page is not $program(1)"
done

cmake --install "$build" --component tarball --prefix "$scratch/tarball" >/dev/null
(cd "$scratch/tarball" && find . -not -type d | sort) >"$scratch/tarball-files"
diff -u --label expected --label tarball - "$scratch/tarball-files" <<'FILES' || fail "component tarball"
./LICENSE
./README.md
./completions/_tavrin
./completions/_tavrin-confirm
./completions/_tavrin-receiver
./completions/tavrin-confirm.bash
./completions/tavrin-confirm.fish
./completions/tavrin-receiver.bash
./completions/tavrin-receiver.fish
./completions/tavrin.bash
./completions/tavrin.fish
./doc/aprs.md
./examples/tavrin-beacon.service
./examples/tavrin-beacon.timer
./examples/tavrin.sysusers
./examples/tavrin.tmpfiles
./tavrin
./tavrin-confirm
./tavrin-confirm.1
./tavrin-receiver
./tavrin-receiver.1
./tavrin.1
FILES
echo "ok: installed layout, component tarball"
