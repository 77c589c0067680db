#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# left_out.sh NAME REASON: the test that stands for a group of tests a build
# leaves out. It says why in the lines GTEST_SKIP() prints, "NAME: Skipped"
# and then the reason, and exits with the status that ctest counts as
# skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt).
echo "$1: Skipped"
echo "$2"
exit 77
