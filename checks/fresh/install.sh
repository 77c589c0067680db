# SPDX-License-Identifier: MIT
# In the root of a Debian release other than the one the packages were built
# on (checks/fresh/check.sh copies them into /root/install-check, with a
# receiver that needs no library): each package installed with apt, a frame
# sent with it to the receiver on loopback, which prints it in hex, and the
# package removed. A package whose dependencies the mirror does not serve (a
# mirror may hold a part of the archive only) is named as not installed,
# rather than failing the check (install_or_report, tools/check-lib.sh).
#   bash /root/tavrin/checks/fresh/install.sh
set -e
# shellcheck source=../../tools/check-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/check-lib.sh"
cd /root/install-check
host=$(dpkg --print-architecture) foreign=no
for deb in tavrin_*.deb; do
  arch=$(dpkg-deb -f "$deb" Architecture)
  [ "$arch" = "$host" ] || { dpkg --add-architecture "$arch"; foreign=yes; }
done
quietly apt.log apt_get update
[ "$foreign" = no ] || quietly apt.log apt_get install -y --no-install-recommends qemu-user
for deb in tavrin_*.deb; do
  arch=$(dpkg-deb -f "$deb" Architecture)
  install_or_report apt.log "$arch" "./$deb" || continue
  rm -f port got
  ./receiver --port-file port --count 1 --hex >got &
  for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
  run_on_board "$arch" /usr/bin/tavrin -i 127.0.0.1 -p "$(cat port)" -f N0CALL -t APRS \
    -m "$deb on $(. /etc/os-release && echo "$PRETTY_NAME")"
  wait $!
  echo "$(dpkg-query -W -f="\${Package} \${Version} \${Architecture}" "tavrin:$arch") installed with apt," \
    "Depends: $(dpkg-query -W -f="\${Depends}" "tavrin:$arch"); the receiver got:"
  cat got
  [ -s got ]
  quietly apt.log apt_get purge -y "tavrin:$arch"
done
