#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Debian package that dpkg-buildpackage made from debian/: its name,
# control fields and contents, and that the tool inside it runs (under
# qemu-user when the package is for another architecture), as the version
# of the configured build BUILD_DIR.
#   package-check.sh DEB BUILD_DIR
set -euo pipefail
# shellcheck source=../tools/check-lib.sh
source "$(dirname "$0")/../tools/check-lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "${scratch:?}"' EXIT
deb=$1
build_facts "$2"
version=$TAVRIN_VERSION

[ -f "$deb" ] || fail "no $deb"
field() { dpkg-deb -f "$deb" "$1"; }
arch=$(field Architecture)
# The Debian version: the project's own (tools/build-lib.sh), the build's
# version with a revision Debian never uses.
debian_version=$(cd "$(dirname "$0")/.." && project_deb_version)
[[ $debian_version == "$version"-0tavrin* ]] || fail "the project's version $debian_version is not $version-0tavrinN"
[ "$(basename "$deb")" = "tavrin_${debian_version}_$arch.deb" ] || fail "file name $(basename "$deb") for $arch"
[ "$(field Package)" = tavrin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$debian_version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *'<'*@*'>' ]] || fail "Maintainer: $(field Maintainer)"
# From dh_installsysusers: what makes the lock's group at install.
sysusers='systemd | systemd-standalone-sysusers | systemd-sysusers'
if static_deb "$arch"; then
  # The static tool of its row's build (debian/rules): no library needed.
  [ "$(field Depends)" = "$sysusers" ] || fail "Depends: $(field Depends)"
else
  # From dpkg-shlibdeps: the C library and the C++ runtime, which Debian's
  # build links as shared libraries (debian/rules). A cross build reads
  # libstdc++6's from its cross toolchain, whose shlibs file may give no
  # version (armel's).
  [[ $(field Depends) =~ ^"$sysusers",\ libc6\ \(\>=\ [0-9.]+\),\ libgcc-s1\ \(\>=\ [0-9.]+\),\ libstdc\+\+6(\ \(\>=\ [0-9.]+\))?$ ]] ||
    fail "Depends: $(field Depends)"
fi

dpkg-deb -c "$deb" | awk '{ print $6 }' | sort >"$scratch/contents"
# Only the static armhf build has lintian overrides (debian/static-armel.lintian-overrides).
overrides=(./usr/share/lintian/ ./usr/share/lintian/overrides/ ./usr/share/lintian/overrides/tavrin)
static_deb "$arch" || overrides=()
{ cat; printf '%s\n' "${overrides[@]}"; } <<'FILES' | grep . | sort | diff -u --label expected --label package - "$scratch/contents" ||
./
./usr/
./usr/bin/
./usr/bin/tavrin
./usr/bin/tavrin-confirm
./usr/bin/tavrin-receiver
./usr/lib/
./usr/lib/sysusers.d/
./usr/lib/sysusers.d/tavrin.conf
./usr/lib/tmpfiles.d/
./usr/lib/tmpfiles.d/tavrin.conf
./usr/share/
./usr/share/bash-completion/
./usr/share/bash-completion/completions/
./usr/share/bash-completion/completions/tavrin
./usr/share/bash-completion/completions/tavrin-confirm
./usr/share/bash-completion/completions/tavrin-receiver
./usr/share/doc/
./usr/share/doc/tavrin/
./usr/share/doc/tavrin/README.md.gz
./usr/share/doc/tavrin/aprs.md.gz
./usr/share/doc/tavrin/changelog.Debian.gz
./usr/share/doc/tavrin/copyright
./usr/share/doc/tavrin/examples/
./usr/share/doc/tavrin/examples/tavrin-beacon.service
./usr/share/doc/tavrin/examples/tavrin-beacon.timer
./usr/share/fish/
./usr/share/fish/vendor_completions.d/
./usr/share/fish/vendor_completions.d/tavrin-confirm.fish
./usr/share/fish/vendor_completions.d/tavrin-receiver.fish
./usr/share/fish/vendor_completions.d/tavrin.fish
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/tavrin-confirm.1.gz
./usr/share/man/man1/tavrin-receiver.1.gz
./usr/share/man/man1/tavrin.1.gz
./usr/share/zsh/
./usr/share/zsh/vendor-completions/
./usr/share/zsh/vendor-completions/_tavrin
./usr/share/zsh/vendor-completions/_tavrin-confirm
./usr/share/zsh/vendor-completions/_tavrin-receiver
FILES
  fail "package contents"

dpkg -x "$deb" "$scratch/root"
if ! static_deb "$arch"; then
  needed=$(readelf -d "$scratch/root/usr/bin/tavrin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  grep -qx 'libstdc++.so.6' <<<"$needed" || fail "tavrin does not load libstdc++.so.6; NEEDED: $needed"
fi
board_checks "$(board_of "$arch")" "$scratch/root/usr/bin/tavrin" "$scratch/root/usr/bin/tavrin-receiver" \
  "$scratch/root/usr/bin/tavrin-confirm"
printed=$(run_on_board "$arch" "$scratch/root/usr/bin/tavrin" --version) ||
  fail "tavrin --version exited with status $?"
[ "$printed" = "tavrin $version" ] || fail "tavrin --version printed '$printed'"
run_on_board "$arch" "$scratch/root/usr/bin/tavrin-receiver" --help >/dev/null ||
  fail "tavrin-receiver --help exited with status $?"
printed=$(run_on_board "$arch" "$scratch/root/usr/bin/tavrin-confirm" --version) ||
  fail "tavrin-confirm --version exited with status $?"
[ "$printed" = "tavrin-confirm $version" ] || fail "tavrin-confirm --version printed '$printed'"
echo "ok: $(basename "$deb")"
