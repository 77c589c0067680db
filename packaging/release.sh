#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files: Debian packages made the Debian way and static tarballs.
# ./dev.sh installs the packages these need, then runs this script.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh
# The Debian version, VERSION-N (debian/changelog): the source package's,
# as Debian takes it. The project's own packages are built as
# VERSION-0tavrinN (project_deb_version, tools/build-lib.sh), so that they
# never pass for Debian's.
DEB_VERSION=$(dpkg-parsechangelog -S Version)
PROJECT_DEB_VERSION=$(project_deb_version)

# The version, from the configured release build (cmake/build-facts.cmake).
configure_release() {
  cmake --preset release >/dev/null && build_facts "$(preset_dir release)"
}

# Whether the project is a git work tree. When git cannot read the one it
# is in, such as one another user owns ("dubious ownership"), its message
# stops the release: its files are git's or none.
in_work_tree() {
  local answer
  if ! command -v git >/dev/null; then
    [ ! -e .git ] || { echo "release: git is not installed to tell this checkout's files" >&2; exit 1; }
    return 1
  fi
  if answer=$(LC_ALL=C git rev-parse --is-inside-work-tree 2>&1); then
    [ "$answer" = true ]
  elif [[ $answer == *"not a git repository"* ]]; then
    return 1
  else
    echo "$answer" >&2
    echo "release: git cannot read this checkout, so it cannot tell the project's files" >&2
    exit 1
  fi
}
# The project's files, NUL-separated: those git tracks or would, or outside
# any git work tree (the root of checks/fresh/check.sh holds the tracked
# files alone) every file but the builds' (build*/, dist/) and .git.
project_files() {
  if in_work_tree; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -path './build*' -o -path ./dist -o -name .git \) -prune -o ! -type d -print0
  fi
}
# copy_project_files DIR: the project's files copied into DIR.
copy_project_files() {
  local list file
  list=$(mktemp)
  # Not in a pipeline, whose failure would go unseen.
  project_files >"$list"
  # Less the tracked files deleted in the work tree, which git lists.
  while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
  done <"$list" | tar -c --null -T - | tar -x -C "$1"
  rm -f "$list"
}

# build_deb ARCH: makes the project's package of ARCH, $(project_deb ARCH),
# with dpkg-buildpackage, cross-built unless ARCH is this machine's. It
# writes its results beside the source tree, so it builds a copy of the
# project's files under build/deb/ARCH/, whose debian/changelog names the
# project's version.
build_deb() {
  local arch=$1 dir=build/deb/$1 options=(-us -uc -b) build_options="parallel=$JOBS" profiles=()
  # A package that holds its row's static programs, built for another
  # architecture (tools/boards.sh, debian/rules).
  ! static_deb "$arch" || profiles+=("pkg.tavrin.static-$(board "$(board_of "$arch")" arch)")
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    # The targets' tests run under qemu-user instead: in ./dev.sh test, and
    # on the packaged tool in packaging/release.sh all (test_release_tool).
    options+=(-a "$arch")
    profiles+=(nocheck)
    build_options+=" nocheck"
  fi
  [ ${#profiles[@]} -eq 0 ] || options+=("-P$(IFS=,; echo "${profiles[*]}")")
  rm -rf "${dir:?}"
  mkdir -p "$dir/tavrin-$VERSION"
  copy_project_files "$dir/tavrin-$VERSION"
  sed -i "1s/^tavrin ($DEB_VERSION)/tavrin ($PROJECT_DEB_VERSION)/" "$dir/tavrin-$VERSION/debian/changelog"
  echo "release: dpkg-buildpackage ${options[*]} (log: $dir/build.log)" >&2
  (cd "$dir/tavrin-$VERSION" && DEB_BUILD_OPTIONS=$build_options dpkg-buildpackage "${options[@]}") \
    >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log" >&2; return 1; }
  [ -f "$(project_deb "$arch")" ]
}

# check_package DEB: its fields and contents, and lintian: no error, no
# warning (packaging/lintian.sh).
check_package() {
  bash packaging/package-check.sh "$1" "$(preset_dir release)"
  packaging/lintian.sh "$1"
}
lint_package() {
  build_deb "$1"
  check_package "$(project_deb "$1")"
  source_package
  check_source "build/source/tavrin_$DEB_VERSION.dsc" "build/source/tavrin_${DEB_VERSION}_source.changes"
  bash tests/packaging/orig_tarball_test.sh "build/source/tavrin_$VERSION.orig.tar.gz"
}

# source_package: the source package in build/source/: the upstream tarball
# tavrin_VERSION.orig.tar.gz, of the tag vVERSION where there is one, else
# of the files git tracks as they are in the work tree (HEAD, with the
# changes not yet committed, such as a version bump before its commit), or
# outside a git checkout of the project's files; debian/ left out of it,
# and tarred the reproducible way of static_tarball. Then dpkg-source's .dsc and
# .debian.tar.xz of the same tree, and the source-only .changes.
source_package() {
  local dir=build/source tree ref
  tree=$dir/tavrin-$VERSION
  rm -rf "${dir:?}"
  mkdir -p "$tree"
  if in_work_tree; then
    ref=HEAD
    if git rev-parse -q --verify "refs/tags/v$VERSION^{commit}" >/dev/null; then
      ref=v$VERSION
    elif [ -n "$(git status --porcelain --untracked-files=no)" ]; then
      # A commit of the work tree's tracked files, made without touching
      # the branch, the index or the stash list.
      ref=$(git stash create)
      echo "release: the changes not committed are in the source package" >&2
    fi
    echo "release: the source package of $ref, $(git rev-parse --short "$ref^{commit}")" >&2
    git -c tar.umask=022 archive --format=tar "$ref" | tar -x -C "$tree"
  else
    copy_project_files "$tree"
  fi
  tar -c -C "$dir" --sort=name --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX \
    --mtime="@$(dpkg-parsechangelog -S Timestamp)" --exclude="tavrin-$VERSION/debian" "tavrin-$VERSION" |
    gzip -9 -n >"$dir/tavrin_$VERSION.orig.tar.gz"
  (cd "$tree" && dpkg-buildpackage -S -us -uc -d) >"$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log" >&2; return 1; }
}
# The source package's files among the release files.
source_files() {
  echo "build/source/tavrin_$VERSION.orig.tar.gz"
  echo "build/source/tavrin_$DEB_VERSION.debian.tar.xz"
  echo "build/source/tavrin_$DEB_VERSION.dsc"
}

# check_source DSC CHANGES: lintian on the source package and its .changes,
# as check_package on a package.
check_source() {
  local file status=0
  for file in "$@"; do
    packaging/lintian.sh "$file" || status=1
  done
  return "$status"
}

# static_tarball NAME: dist/tavrin-VERSION-linux-NAME.tar.gz of board NAME's
# static build: tavrin-VERSION/ as the install component tarball lays it out
# (cmake/install.cmake), its programs stripped.
static_tarball() {
  local name=$1 build stage
  build=$(board_dir "$name")
  quietly "$LOGS/release-$build.log" build_preset "$(board_preset "$name")" || return 1
  stage=build/tarball/$name
  rm -rf "${stage:?}"
  quietly "$LOGS/release-$build-install.log" \
    cmake --install "$build" --component tarball --strip --prefix "$stage/tavrin-$VERSION" || return 1
  mkdir -p dist
  # Same files, same bytes: fixed owner, order, times and modes (not the
  # umask's).
  tar -c -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner \
    --mode=u=rwX,go=rX --mtime="@$(dpkg-parsechangelog -S Timestamp)" "tavrin-$VERSION" |
    gzip -9 -n >"$(tarball "$name")"
}
tarball() {
  echo "dist/tavrin-$VERSION-linux-$1.tar.gz"
}

# test_release_tool FILE NAME TOOL: runs the unit and process tests of board
# NAME's static build, under its first processor model, on TOOL, the tool
# taken out of the release file FILE. The tests are built once for this in
# build/release-tests/NAME, with TAVRIN_TESTED_BINARY naming where TOOL is
# put.
test_release_tool() {
  local file=$1 name=$2 tool=$3 dir exclude='^$'
  dir=build/release-tests/$name
  quietly "$LOGS/release-tests-$name-build.log" build_tests_of_tool "$name" "$dir" || return 1
  install -D -m 755 "$tool" "$dir/tested/tavrin"
  # The check of a static tool is for the static ones.
  [[ $(file -b "$tool") == *"statically linked"* ]] || exclude='^static_binary$'
  local log=$LOGS/release-tests-${file##*/}.log junit
  junit=$PWD/$LOGS/release-tests-${file##*/}.xml
  quietly "$log" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -E "$exclude" \
    --output-junit "$junit" || return 1
  (
    build_facts "$dir"
    echo "release: $(basename "$file"): $(grep -o '<testcase [^>]*status="run"' "$junit" | wc -l) tests" \
      "passed, run under $TAVRIN_EMULATOR_CPU"
  )
}
# build_tests_of_tool NAME DIR: the preset of board NAME's static build in
# DIR, its tests run on DIR/tested/tavrin.
build_tests_of_tool() {
  cmake --preset "$(board_preset "$1")" -B "$2" "-DTAVRIN_TESTED_BINARY=$PWD/$2/tested/tavrin" >/dev/null
  cmake --build "$2" -j "$JOBS"
}

# The release files of the Debian architectures ARCH, into dist/: their
# packages, the tarballs of their static builds, and SHA256SUMS.
release_files() {
  local arch name
  rm -rf dist
  mkdir -p dist
  for arch in "$@"; do
    build_deb "$arch"
    cp "$(project_deb "$arch")" dist/
  done
  for name in $(boards_of_debs "$@"); do
    static_tarball "$name"
  done
  source_package
  local file
  for file in $(source_files); do cp "$file" dist/; done
  (cd dist && LC_ALL=C sha256sum -- * >SHA256SUMS)
}

cmd_package() {
  local arch
  arch=$(dpkg --print-architecture)
  build_deb "$arch"
  mkdir -p dist
  cp "$(project_deb "$arch")" dist/
  echo "dist/$(basename "$(project_deb "$arch")")"
}

# The release files, each checked: each package by check_package, each
# tarball by packaging/tarball-check.sh, and the tool in each of them
# by the tests of its static build; then SHA256SUMS, and the signed apt
# repository of the packages in dist/apt/ (packaging/apt-repo.sh), whose
# key was checked before anything was built (check_signing_key).
cmd_all() {
  local arch deb name
  release_files "$@"
  scratch=$(mktemp -d)
  trap 'rm -rf "${scratch:?}"' EXIT
  for arch in "$@"; do
    deb=dist/$(basename "$(project_deb "$arch")")
    check_package "$deb"
    rm -rf "${scratch:?}/deb"
    dpkg-deb -x "$deb" "$scratch/deb"
    test_release_tool "$deb" "$(board_of "$arch")" "$scratch/deb/usr/bin/tavrin"
  done
  for name in $(boards_of_debs "$@"); do
    bash packaging/tarball-check.sh "$(tarball "$name")" "$(board_dir "$name")"
    rm -rf "${scratch:?}/tarball"
    mkdir "$scratch/tarball"
    tar -xzf "$(tarball "$name")" -C "$scratch/tarball"
    test_release_tool "$(tarball "$name")" "$name" "$scratch/tarball/tavrin-$VERSION/tavrin"
  done
  (cd dist && sha256sum -c --quiet SHA256SUMS)
  echo "release: dist/SHA256SUMS checks"
  ls -l dist
  apt_repository
}
key_named() {
  [ -n "${TAVRIN_APT_KEY:-}${TAVRIN_APT_KEY_FILE:-}" ]
}
# Before anything is built or removed: a key named must be one that
# packaging/apt-repo.sh would sign dist/apt with (the project's, or a
# throwaway one for the project's checks), else the release stops there,
# dist/ as it was.
check_signing_key() {
  ! key_named || packaging/apt-repo.sh --check-key dist/apt >/dev/null ||
    { echo "release: nothing made, dist/ left as it was" >&2; exit 1; }
}
# dist/apt, the apt repository of the packages, when a key to sign it is
# named (packaging/apt-repo.sh); else the release is made without it, as
# its last line says. Then the key's fingerprint.
apt_repository() {
  if ! key_named; then
    echo "release: dist/apt NOT made: no signing key named (TAVRIN_APT_KEY or TAVRIN_APT_KEY_FILE," \
      "packaging/apt-repo.sh); the other release files are made and checked"
    return 0
  fi
  packaging/apt-repo.sh dist/apt dist/tavrin_"$PROJECT_DEB_VERSION"_*.deb
  local fingerprint
  fingerprint=$(gpg --batch --with-colons --show-keys dist/apt/tavrin-archive-keyring.pgp |
    awk -F: '$1 == "fpr" { print $10; exit }')
  if [ "${TAVRIN_APT_KEY:-}" = throwaway ]; then
    echo "release: dist/apt is signed by a THROWAWAY key, $fingerprint: for tests only, not to be published"
  else
    echo "release: dist/apt is signed by the project's key, $fingerprint (packaging/signing-key, README.md)"
  fi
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
  rm -rf "${work:?}"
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
                                   its fields and contents, and lintian: no error, no warning;
                                   lintian on the source package too, and its
                                   upstream tarball configured and built on its own
packaging/release.sh package       the Debian package of this machine, into dist/
packaging/release.sh all ARCH...   every release file into dist/, each checked: the
                                   packages of the Debian architectures ARCH, the
                                   tarballs of their static builds, the source
                                   package, SHA256SUMS; then the apt repository dist/apt/
packaging/release.sh apt           the apt repository dist/apt/ alone, of the packages in dist/
packaging/release.sh files ARCH... the same files, unchecked
packaging/release.sh packages ARCH...  the packages alone, unchecked, into build/deb/ARCH/
packaging/release.sh source        the source package alone into build/source/, and lintian
packaging/release.sh tarballs ARCH...  the tarballs of the static builds of the Debian
                                   architectures ARCH alone, unchecked, into dist/
packaging/release.sh reproduce ARCH...  the files made twice from this commit, compared
USAGE
}

# A release whose key would be refused stops before it builds.
[ "${1:-}" != all ] || check_signing_key
case "${1:-}" in
  lint | package | all | files | packages | source | tarballs)
    quietly "$LOGS/release-configure.log" configure_release || exit 1
    VERSION=$TAVRIN_VERSION
    ;;
esac
case "${1:-}" in
  lint) lint_package "${2:-$(dpkg --print-architecture)}" ;;
  package) cmd_package ;;
  all) shift; cmd_all "$@" ;;
  apt) key_named || { echo "release: no signing key named (TAVRIN_APT_KEY or TAVRIN_APT_KEY_FILE), dist/apt not made" >&2; exit 1; }
    apt_repository ;;
  files) shift; release_files "$@" ;;
  packages) shift; for arch in "$@"; do build_deb "$arch"; done ;;
  source) source_package && check_source "build/source/tavrin_$DEB_VERSION.dsc" \
    "build/source/tavrin_${DEB_VERSION}_source.changes" ;;
  tarballs) shift; for name in $(boards_of_debs "$@"); do static_tarball "$name"; done ;;
  reproduce) shift; cmd_reproduce "$@" ;;
  *) usage >&2; exit 2 ;;
esac
