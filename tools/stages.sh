# SPDX-License-Identifier: MIT
# The stages of ./dev.sh test and its verdict. A stage runs with its whole
# output in $LOGS/NAME.log and prints one line with its figures:
#   stage NAME COMMAND...          one test: COMMAND's exit status
#   build_stage PRESET             configure and build the preset PRESET of
#                                  CMakePresets.json (a failure counts once,
#                                  and the ctest stages of PRESET do not run)
#   ctest_stage NAME PRESET [CTEST OPTIONS...]   the tests of PRESET's build,
#                                  counted from ctest's JUnit report
#   board_stage MACHINE PRESET     ctest_stage of a build whose tests run under
#                                  qemu-user, named MACHINE-CPU after the
#                                  processor model it emulates
#   verdict                        "tests: N passed, N failed"; fails if any did
# Environment set before the function's name reaches the command. Needs
# tools/build-lib.sh.

PASSED=0 FAILED=0 SKIPPED=0
FAILED_LOGS=()
declare -A BROKEN_BUILDS=()

# report NAME PASSED FAILED SKIPPED LOG [NOTE]
report() {
  local name=$1 passed=$2 failed=$3 skipped=$4 log=$5 note=${6:-}
  PASSED=$((PASSED + passed)) FAILED=$((FAILED + failed)) SKIPPED=$((SKIPPED + skipped))
  local line
  line=$(printf '%-16s %3d passed, %d failed' "$name" "$passed" "$failed")
  [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
  [ -z "$note" ] || line+="  ($note)"
  [ "$failed" -eq 0 ] || { line+="  FAILED, log $log"; FAILED_LOGS+=("$log"); }
  echo "$line"
}

stage() {
  local name=$1 log=$LOGS/$1.log
  shift
  mkdir -p "$LOGS"
  if "$@" >"$log" 2>&1; then report "$name" 1 0 0 "$log"; else report "$name" 0 1 0 "$log"; fi
}

build_stage() {
  local preset=$1 log=$LOGS/$1-build.log
  mkdir -p "$LOGS"
  if build_preset "$preset" >"$log" 2>&1; then
    unset "BROKEN_BUILDS[$preset]"
  else
    BROKEN_BUILDS[$preset]=1
    report "$preset-build" 0 1 0 "$log" "the build of the preset $preset failed"
  fi
}

# A test that a build leaves out skips itself and says why, on the line
# after its "Skipped" line (GTEST_SKIP(), or tests/support/left_out.sh for a
# group of tests); the note gathers the reasons.
ctest_stage() {
  local name=$1 preset=$2 log=$LOGS/$1.log junit
  shift 2
  mkdir -p "$LOGS"
  if [ -n "${BROKEN_BUILDS[$preset]:-}" ]; then
    echo "$(printf '%-16s' "$name") not run: the build of the preset $preset failed"
    return 0
  fi
  junit=$(realpath "$LOGS")/$name.xml
  local status=0
  ctest --preset "$preset" -j "$JOBS" --output-junit "$junit" "$@" >"$log" 2>&1 || status=$?
  # One <testcase ... status="run|fail|notrun|disabled"> a test.
  local passed=0 failed=0 skipped=0 result
  while read -r result; do
    case $result in
      run) passed=$((passed + 1)) ;;
      fail) failed=$((failed + 1)) ;;
      *) skipped=$((skipped + 1)) ;;
    esac
  done < <(grep -o '<testcase [^>]*>' "$junit" 2>/dev/null | sed -n 's/.* status="\([a-z]*\)".*/\1/p')
  # ctest failed without a test failing: it could not run them all.
  [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
  local note reasons
  if [ "$skipped" -gt 0 ]; then
    reasons=$(skip_reasons "$junit" | paste -sd';' | sed 's/;/; /g')
    note="skipped: ${reasons:-no reason given}"
  fi
  report "$name" "$passed" "$failed" "$skipped" "$log" "${note:-}"
}

# skip_reasons JUNIT: each reason that a skipped test of the JUnit report
# gave, once.
skip_reasons() {
  awk '/<testcase / { skipped = /status="(notrun|disabled)"/ }
       skipped && next_is_reason { print; next_is_reason = 0 }
       skipped && /: Skipped$/ { next_is_reason = 1 }' "$1" |
    sed "s/&apos;/'/g; s/&quot;/\"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g" | awk '!seen[$0]++'
}

board_stage() {
  local dir cpu
  dir=$(preset_dir "$2")
  cpu=$(build_facts "$dir" 2>/dev/null && echo "$TAVRIN_EMULATOR_CPU")
  if [ -z "$cpu" ] && [ -z "${BROKEN_BUILDS[$2]:-}" ]; then
    # A build directory made before its preset named a toolchain file keeps
    # running its tests natively: CMake reads the toolchain file only when
    # it first configures a directory.
    report "$1" 0 1 0 "$dir/build-facts.sh" "$dir runs its tests under no emulator: remove it and run again"
    return 0
  fi
  ctest_stage "$1-$cpu" "$2"
}

verdict() {
  if [ ${#FAILED_LOGS[@]} -gt 0 ]; then
    echo "full logs of what failed:"
    printf '  %s\n' "${FAILED_LOGS[@]}"
  fi
  local line="tests: $PASSED passed, $FAILED failed"
  [ "$SKIPPED" -eq 0 ] || line+=", $SKIPPED skipped"
  echo "$line"
  [ "$FAILED" -eq 0 ]
}
