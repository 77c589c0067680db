# SPDX-License-Identifier: MIT
# Shared by the bench scripts; source it, then call bench_work_dir first.

SINK_PID=
WORK=

# bench_require SCRIPT TOOL...: ends SCRIPT, naming the first TOOL that is
# not installed.
bench_require() {
  local script=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$script: $tool is not installed" >&2; exit 1; }
  done
}

# bench_work_dir NAME: a fresh $WORK, removed at exit together with the
# sink, keeping the script's exit status.
bench_work_dir() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap bench_cleanup EXIT
}

bench_cleanup() {
  local status=$?
  if [ -n "$SINK_PID" ]; then
    kill "$SINK_PID" 2>/dev/null || true
    wait "$SINK_PID" 2>/dev/null || true
  fi
  rm -rf "${WORK:?}"
  exit "$status"
}

# start_sink SINK: starts the loopback sink (sink.c, built as SINK), which
# logs each connection's byte count to $WORK/received; sets SINK_PID and
# PORT once it listens.
start_sink() {
  "$1" "$WORK/port" "$WORK/received" &
  SINK_PID=$!
  for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
  # shellcheck disable=SC2034 # for the scripts that source this file
  PORT=$(cat "$WORK/port")
}
