#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files: Debian packages made the Debian way and static tarballs.
# ./dev.sh installs the packages these need, then runs this script.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh

# The project's files, NUL-separated: those git tracks or would, or outside
# a git checkout (the root of tests/fresh_check.sh holds the tracked files
# alone) every file but the builds' (build*/, dist/).
project_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -path './build*' -o -path ./dist \) -prune -o ! -type d -print0
  fi
}

# build_deb ARCH: makes build/deb/ARCH/tavrin_VERSION_ARCH.deb with
# dpkg-buildpackage, cross-built unless ARCH is this machine's. It writes its
# results beside the source tree, so it builds a copy of the project's files
# under build/deb/ARCH/.
build_deb() {
  local arch=$1 dir=build/deb/$1 options=(-us -uc -b) build_options="parallel=$JOBS"
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    # The targets' tests run under qemu-user instead: in ./dev.sh test, and
    # on the packaged tool in packaging/release.sh all (test_release_tool).
    options+=(-a "$arch" -Pnocheck)
    build_options+=" nocheck"
  fi
  rm -rf "$dir"
  mkdir -p "$dir/tavrin-$VERSION"
  project_files | tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$dir/tavrin-$VERSION"
  echo "release: dpkg-buildpackage ${options[*]} (log: $dir/build.log)" >&2
  (cd "$dir/tavrin-$VERSION" && DEB_BUILD_OPTIONS=$build_options dpkg-buildpackage "${options[@]}") \
    >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log" >&2; return 1; }
  [ -f "$dir/tavrin_${VERSION}_$arch.deb" ]
}

# check_package DEB: its fields and contents, and lintian: no error, no
# warning. Pedantic and info tags are shown too, and the overridden ones
# ("O:") with the reason that debian/tavrin.lintian-overrides.* gives
# ("N:"); lintian would count those as failures with --fail-on.
check_package() {
  bash tests/packaging/package_test.sh "$1"
  local report
  report=$(lintian --pedantic --display-info --show-overrides --fail-on none "$1" 2>&1)
  [ -z "$report" ] || echo "$report"
  if grep -q '^[EW]: ' <<<"$report"; then
    echo "lintian: $(basename "$1"): errors or warnings" >&2
    return 1
  fi
  echo "lintian: $(basename "$1"): no error, no warning"
}
lint_package() {
  build_deb "$1"
  check_package "build/deb/$1/tavrin_${VERSION}_$1.deb"
}

# static_tarball ARCH: dist/tavrin-VERSION-linux-NAME.tar.gz of the static
# build ARCH (see static_arch), holding tavrin-VERSION/ with both programs
# stripped, their manual pages and completions, the example systemd units,
# the APRS cookbook, LICENSE and README.md.
static_tarball() {
  local arch=$1 dir build program
  build=$(static_dir "$arch")
  quietly "$LOGS/release-$build.log" static_build "$arch" || return 1
  dir=build/tarball/$arch/tavrin-$VERSION
  rm -rf "$dir"
  mkdir -p "$dir/completions" "$dir/examples" "$dir/doc"
  for program in tavrin tavrin-receiver; do
    "$(gnu_type "$arch")-strip" -o "$dir/$program" "$build/$(built_program "$program")"
    cp "$build/man/$program.1" "$dir/"
    cp "completions/$program.bash" "completions/_$program" "completions/$program.fish" "$dir/completions/"
  done
  cp LICENSE README.md "$dir/"
  cp examples/tavrin-beacon.service examples/tavrin-beacon.timer "$dir/examples/"
  cp doc/aprs.md "$dir/doc/"
  mkdir -p dist
  # Same files, same bytes: fixed owner, order, times and modes (not the
  # umask's).
  tar -c -C "$(dirname "$dir")" --sort=name --owner=0 --group=0 --numeric-owner \
    --mode=u=rwX,go=rX --mtime="@$(dpkg-parsechangelog -S Timestamp)" "tavrin-$VERSION" |
    gzip -9 -n >"$(tarball "$arch")"
}
# Where a build directory holds PROGRAM.
built_program() {
  if [ "$1" = tavrin ]; then echo tavrin; else echo "tools/$1"; fi
}
tarball() {
  echo "dist/tavrin-$VERSION-linux-$(static_name "$1").tar.gz"
}

# test_release_tool FILE ARCH TOOL: runs the unit and process tests of the
# static build ARCH, under its first processor model, on TOOL, the tool
# taken out of the release file FILE. The tests are built once for this in
# build/release-tests/NAME, with TAVRIN_TESTED_BINARY naming where TOOL is
# put.
test_release_tool() {
  local file=$1 arch=$2 tool=$3 dir exclude='^$'
  dir=build/release-tests/$(static_name "$arch")
  quietly "$LOGS/release-tests-$(basename "$dir")-build.log" build_tests_of_tool "$arch" "$dir" || return 1
  install -D -m 755 "$tool" "$dir/tested/tavrin"
  # The check of a static tool is for the static ones.
  [[ $(file -b "$tool") == *"statically linked"* ]] || exclude='^static_binary$'
  local log=$LOGS/release-tests-${file##*/}.log
  quietly "$log" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -E "$exclude" ||
    return 1
  echo "release: $(basename "$file"): $(grep -o '[0-9]* tests failed out of [0-9]*' "$log")," \
    "tests run under $(emulated_cpu "$dir")"
}
# build_tests_of_tool ARCH DIR: the preset of the static build ARCH in DIR,
# its tests run on DIR/tested/tavrin.
build_tests_of_tool() {
  cmake --preset "$(static_preset "$1")" -B "$2" "-DTAVRIN_TESTED_BINARY=$PWD/$2/tested/tavrin" >/dev/null
  cmake --build "$2" -j "$JOBS"
}

# The release files of the Debian architectures ARCH, into dist/: their
# packages, the tarballs of their static builds, and SHA256SUMS.
release_files() {
  local arch
  rm -rf dist
  mkdir -p dist
  for arch in "$@"; do
    build_deb "$arch"
    cp "build/deb/$arch/tavrin_${VERSION}_$arch.deb" dist/
  done
  for arch in $(static_arches "$@"); do
    static_tarball "$arch"
  done
  (cd dist && LC_ALL=C sha256sum -- * >SHA256SUMS)
}

cmd_package() {
  local arch
  arch=$(dpkg --print-architecture)
  build_deb "$arch"
  mkdir -p dist
  cp "build/deb/$arch/tavrin_${VERSION}_$arch.deb" dist/
  echo "dist/tavrin_${VERSION}_$arch.deb"
}

# The release files, each checked: each package by check_package, each
# tarball by tests/packaging/tarball_test.sh, and the tool in each of them
# by the tests of its static build; then SHA256SUMS.
cmd_all() {
  local arch deb
  release_files "$@"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for arch in "$@"; do
    deb=dist/tavrin_${VERSION}_$arch.deb
    check_package "$deb"
    rm -rf "$scratch/deb" && dpkg-deb -x "$deb" "$scratch/deb"
    test_release_tool "$deb" "$(static_arch "$arch")" "$scratch/deb/usr/bin/tavrin"
  done
  for arch in $(static_arches "$@"); do
    bash tests/packaging/tarball_test.sh "$(tarball "$arch")" "$(static_name "$arch")"
    rm -rf "$scratch/tarball" && mkdir "$scratch/tarball" && tar -xzf "$(tarball "$arch")" -C "$scratch/tarball"
    test_release_tool "$(tarball "$arch")" "$arch" "$scratch/tarball/tavrin-$VERSION/tavrin"
  done
  (cd dist && sha256sum -c --quiet SHA256SUMS) && echo "release: dist/SHA256SUMS checks"
  ls -l dist
}

# reproduce ARCH...: makes the release files of the Debian architectures
# ARCH twice from this commit, each time in a new clone in a folder of its
# own (build/reproduce/first/, build/reproduce/second-folder/), one after
# the other (so at other times, with other file times in the checkout), the
# first under umask 022, the second under 077; then compares them: names
# each file that differs or is made once only (with diffoscope's account of
# how, when installed), or says they are identical. What keeps them so: the
# times written come from debian/changelog (dpkg-buildpackage's
# SOURCE_DATE_EPOCH, the tarballs' --mtime), build paths are mapped to "."
# (dpkg-buildflags, the static presets), and modes and order are fixed
# (dh_fixperms, the tarballs' --mode and --sort).
cmd_reproduce() {
  local commit work=$PWD/build/reproduce run folder
  commit=$(git rev-parse HEAD)
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "reproduce: the changes not committed are left out: this checks $commit" >&2
  rm -rf "$work"
  for run in "first 022" "second-folder 077"; do
    folder=$work/${run% *}
    echo "reproduce: release files of $commit in $folder/tavrin, umask ${run#* }, $(date -u +%H:%M:%S) UTC"
    (
      umask "${run#* }"
      git clone -q --no-checkout . "$folder/tavrin"
      cd "$folder/tavrin"
      git checkout -q --detach "$commit"
      quietly "$folder/release.log" packaging/release.sh files "$@"
    ) || return 1
  done
  local first=$work/first/tavrin/dist second=$work/second-folder/tavrin/dist file differ=0
  while read -r file; do
    if ! [ -f "$first/$file" ] || ! [ -f "$second/$file" ]; then
      echo "reproduce: $file: made by one run only"
      differ=1
    elif ! cmp -s "$first/$file" "$second/$file"; then
      echo "reproduce: $file: DIFFERS"
      ! command -v diffoscope >/dev/null || diffoscope "$first/$file" "$second/$file" || true
      differ=1
    fi
  done < <( (ls "$first"; ls "$second") | sort -u)
  [ "$differ" -eq 0 ] || return 1
  local files=("$first"/*)
  echo "reproduce: the ${#files[@]} files in dist/ are identical:"
  cat "$first/SHA256SUMS"
}

usage() {
  cat <<'USAGE'
packaging/release.sh lint [ARCH]   the Debian package of ARCH (default: this machine's),
                                   its fields and contents, and lintian: no error, no warning
packaging/release.sh package       the Debian package of this machine, into dist/
packaging/release.sh all ARCH...   every release file into dist/, each checked: the
                                   packages of the Debian architectures ARCH, the
                                   tarballs of their static builds, SHA256SUMS
packaging/release.sh files ARCH... the same files, unchecked
packaging/release.sh packages ARCH...  the packages alone, unchecked, into build/deb/ARCH/
packaging/release.sh tarballs ARCH...  the tarballs of static builds ARCH alone, unchecked, into dist/
packaging/release.sh reproduce ARCH...  the files made twice from this commit, compared
USAGE
}

case "${1:-}" in
  lint) lint_package "${2:-$(dpkg --print-architecture)}" ;;
  package) cmd_package ;;
  all) shift; cmd_all "$@" ;;
  files) shift; release_files "$@" ;;
  packages) shift; for arch in "$@"; do build_deb "$arch"; done ;;
  tarballs) shift; for arch in "$@"; do static_tarball "$arch"; done ;;
  reproduce) shift; cmd_reproduce "$@" ;;
  *) usage >&2; exit 2 ;;
esac
