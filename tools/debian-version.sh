# SPDX-License-Identifier: MIT
# Sourced by bash scripts that read a Debian version of the package
# (tests/packaging/changelog_test.sh, debian/tests/texts).

# upstream_version DEBIAN_VERSION: the version of project() in
# CMakeLists.txt that DEBIAN_VERSION packages, printed: the version without
# its epoch ("1:"), its Debian revision (after the last hyphen) and a repack
# suffix (+ds, +dfsg, ~ds1, ...). Status 1, printing nothing, for a version
# without a Debian revision (a native package's).
upstream_version() {
  local version=$1
  [[ $version =~ ^[0-9]+:(.*)$ ]] && version=${BASH_REMATCH[1]}
  [[ $version =~ ^(.+)-[0-9A-Za-z.+~]+$ ]] || return 1
  version=${BASH_REMATCH[1]}
  [[ $version =~ ^(.+)[+~](ds|dfsg)[0-9.]*$ ]] && version=${BASH_REMATCH[1]}
  echo "$version"
}
