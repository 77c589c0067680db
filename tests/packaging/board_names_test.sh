#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every shell script of the tree takes its Debian architectures from the
# board table (tools/boards.sh: BOARDS, board, board_debs, board_of,
# static_deb; cmake/boards.txt), so that a row added or changed there
# reaches them all: none but this one names an architecture in its code
# (its comments may). debian/ is left out: Debian's packaging names the
# architecture of its build profile, and its tests run on any.
#   board_names_test.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/lib.sh"
top=$1 build=$(realpath -m "$2") self=$(realpath "$0")

# Debian's release architectures and its ports, as whole words, also in
# "tavrin:armhf", "crossbuild-essential-armhf" and "tavrin_1.0_armhf.deb"
# (not in "gnueabihf").
arches='amd64|arm64|armel|armhf|i386|mips64el|mipsel|ppc64el|ppc64|powerpc|riscv64|s390x|loong64|sparc64|hppa|m68k|sh4|x32'
word="(^|[^[:alnum:]])($arches)([^[:alnum:]]|$)"

cd "$top"
find . \( -name .git -o -name node_modules -o -path './build*' -o -path ./dist -o -path './obj-*' \
  -o -path ./debian -o -path ./fuzz/corpus \) -prune -o -type f -print | sort |
  while IFS= read -r file; do
    case $(realpath "$file") in "$self" | "$build"/*) continue ;; esac
    [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!(/usr/bin/env |/bin/)(ba)?sh$' || continue
    echo "$file"
  done >"$scratch/scripts"
# Each line's code, its comment taken off.
while IFS= read -r file; do
  sed -E 's/(^|[[:space:]])#.*$//' "$file" | grep -nE "$word" | sed "s|^|$file:|" || true
done <"$scratch/scripts" >"$scratch/named"
[ ! -s "$scratch/named" ] || fail "these lines name a Debian architecture themselves; take it from the board table" \
  "(tools/boards.sh) instead:"$'\n'"$(sed 's/^/  /' "$scratch/named")"
echo "ok: $(wc -l <"$scratch/scripts") shell scripts, none names an architecture itself"
