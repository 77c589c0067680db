#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files: Debian packages made the Debian way and static tarballs.
# ./dev.sh installs the packages these need, then runs this script.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh

# build_deb ARCH: makes build/deb/ARCH/tavrin_VERSION_ARCH.deb with
# dpkg-buildpackage, cross-built unless ARCH is this machine's. It writes its
# results beside the source tree, so it builds a copy of the project's files
# (those git tracks or would) under build/deb/ARCH/.
build_deb() {
  local arch=$1 dir=build/deb/$1 options=(-us -uc -b) build_options="parallel=$JOBS"
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    # The targets' tests run under qemu-user in ./dev.sh test instead.
    options+=(-a "$arch" -Pnocheck)
    build_options+=" nocheck"
  fi
  rm -rf "$dir"
  mkdir -p "$dir/tavrin-$VERSION"
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$dir/tavrin-$VERSION"
  echo "release: dpkg-buildpackage ${options[*]} (log: $dir/build.log)" >&2
  (cd "$dir/tavrin-$VERSION" && DEB_BUILD_OPTIONS=$build_options dpkg-buildpackage "${options[@]}") \
    >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log" >&2; return 1; }
  [ -f "$dir/tavrin_${VERSION}_$arch.deb" ]
}

# lint_package ARCH: builds the Debian package of ARCH, checks its fields and
# contents and runs lintian on it: no error, no warning (pedantic and info
# tags are shown too).
lint_package() {
  local arch=$1
  local deb=build/deb/$arch/tavrin_${VERSION}_$arch.deb
  build_deb "$arch"
  bash tests/packaging/package_test.sh "$deb"
  lintian --pedantic --display-info --fail-on error,warning "$deb"
  echo "lintian: $(basename "$deb"): no error, no warning"
}

# static_tarball ARCH: dist/tavrin-VERSION-linux-ARCH.tar.gz, holding
# tavrin-VERSION/ with the stripped static tool, its manual page and
# completions, LICENSE and README.md.
static_tarball() {
  local arch=$1 dir build tarball
  build=$(static_dir "$arch")
  quietly "$LOGS/release-$build.log" static_build "$arch" || return 1
  dir=build/tarball/$arch/tavrin-$VERSION
  rm -rf "$dir"
  mkdir -p "$dir/completions"
  "$(gnu_type "$arch")-strip" -o "$dir/tavrin" "$build/tavrin"
  cp "$build/man/tavrin.1" LICENSE README.md "$dir/"
  cp completions/tavrin.bash completions/_tavrin completions/tavrin.fish "$dir/completions/"
  tarball=dist/tavrin-$VERSION-linux-$arch.tar.gz
  mkdir -p dist
  # Same files, same bytes: fixed owner, order and times.
  tar -c -C "$(dirname "$dir")" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$(dpkg-parsechangelog -S Timestamp)" "tavrin-$VERSION" | gzip -9 -n >"$tarball"
  bash tests/packaging/tarball_test.sh "$tarball" "$arch"
}

cmd_package() {
  local arch
  arch=$(dpkg --print-architecture)
  build_deb "$arch"
  mkdir -p dist
  cp "build/deb/$arch/tavrin_${VERSION}_$arch.deb" dist/
  echo "dist/tavrin_${VERSION}_$arch.deb"
}

cmd_all() {
  local arch
  rm -rf dist
  mkdir -p dist
  for arch in "$@"; do
    lint_package "$arch"
    cp "build/deb/$arch/tavrin_${VERSION}_$arch.deb" dist/
    static_tarball "$arch"
  done
  ls -l dist
}

usage() {
  cat <<'USAGE'
packaging/release.sh lint [ARCH]   the Debian package of ARCH (default: this machine's),
                                   its fields and contents, and lintian: no error, no warning
packaging/release.sh package       the Debian package of this machine, into dist/
packaging/release.sh all ARCH...   every release file into dist/: the packages and
                                   tarballs of each ARCH
USAGE
}

case "${1:-}" in
  lint) lint_package "${2:-$(dpkg --print-architecture)}" ;;
  package) cmd_package ;;
  all) shift; cmd_all "$@" ;;
  *) usage >&2; exit 2 ;;
esac
