#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A scratch release of the next version, to prove upgrades: clones the
# commit HEAD into DIR (its changes not committed left out), bumps the
# version there to VERSION (project() in CMakeLists.txt, and a new
# debian/changelog entry, revision -1: the two files that hold it), dated
# today (TAVRIN_RELEASE_DATE beside project(), and the entry's trailer),
# and builds its packages for the Debian architectures ARCH with
# packaging/release.sh packages, into DIR/build/deb/ARCH/. Nothing of it is
# committed.
#   packaging/scratch-bump.sh DIR VERSION ARCH...
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-lib.sh

[ $# -ge 3 ] || { sed -n 's/^#   \(packaging.*\)/usage: \1/p' "$0" >&2; exit 2; }
dir=$1 version=$2
shift 2
old=$(changelog_version)
rm -rf "${dir:?}"
mkdir -p "$(dirname "$dir")"
git clone -q --no-checkout . "$dir"
git -C "$dir" checkout -q --detach "$(git rev-parse HEAD)"
cd "$dir"
now=$(date -u +%s)
sed -i "s/^project(tavrin VERSION ${old//./\\.} /project(tavrin VERSION $version /" CMakeLists.txt
sed -i "s/^set(TAVRIN_RELEASE_DATE [0-9-]*)/set(TAVRIN_RELEASE_DATE $(date -u -d "@$now" +%F))/" CMakeLists.txt
{
  printf 'tavrin (%s-1) unstable; urgency=medium\n\n' "$version"
  printf '  * Scratch release, to prove upgrades; never committed.\n\n'
  printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -S Maintainer)" "$(date -u -R -d "@$now")"
  cat debian/changelog
} >debian/changelog.new
mv debian/changelog.new debian/changelog
echo "scratch-bump: $old -> $version in $dir:"
git diff --stat
quietly "$PWD/build/logs/scratch-bump.log" packaging/release.sh packages "$@"
for arch in "$@"; do echo "$dir/$(project_deb "$arch")"; done
