#!/usr/bin/env bash
# The Debian package that CPack makes from the build: its name, control
# fields and contents, and that the tool inside it runs.
#   package_test.sh BUILD_DIR
source "$(dirname "$0")/lib.sh"
build=$1

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
deb="$scratch/tavrin_0.1.0_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(cd "$scratch" && echo *.deb)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavrin ] || fail "Package: $(field Package)"
[ "$(field Version)" = 0.1.0 ] || fail "Version: $(field Version)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *'<'*@*'>' ]] || fail "Maintainer: $(field Maintainer)"
# From dpkg-shlibdeps: the C library only, as the C++ runtime is linked in.
[[ $(field Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends: $(field Depends)"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sort >"$scratch/contents"
diff -u --label expected --label package - "$scratch/contents" <<'FILES' || fail "package contents"
./usr/
./usr/bin/
./usr/bin/tavrin
./usr/share/
./usr/share/bash-completion/
./usr/share/bash-completion/completions/
./usr/share/bash-completion/completions/tavrin
./usr/share/fish/
./usr/share/fish/vendor_completions.d/
./usr/share/fish/vendor_completions.d/tavrin.fish
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/tavrin.1.gz
./usr/share/zsh/
./usr/share/zsh/vendor-completions/
./usr/share/zsh/vendor-completions/_tavrin
FILES

dpkg -x "$deb" "$scratch/root"
version=$("$scratch/root/usr/bin/tavrin" --version) || fail "tavrin --version exited with status $?"
[ "$version" = "tavrin 0.1.0" ] || fail "tavrin --version printed '$version'"
echo "ok: $(basename "$deb")"
