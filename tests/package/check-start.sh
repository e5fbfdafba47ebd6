#!/usr/bin/env bash
# The unpacked program starts. It takes no options and opens its window, which on the offscreen
# platform stays until `timeout` ends it (status 124); ending on its own before that, whether with
# a missing library (127) or a crash, is a failure.
#
#   check-start.sh ROOT
set -euo pipefail
program="$1/usr/bin/zwingel"
log="$(mktemp)"
# A runtime folder of its own: a Zwingel window already open for this user would otherwise take
# the launch over, and this program would end at once.
runtime="$(mktemp -d)"
trap 'rm -f "$log"; rm -rf "$runtime"' EXIT

status=0
env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" timeout 5 "$program" \
  >"$log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  echo "check-start: $program ended with status $status before its window was closed:" >&2
  cat "$log" >&2
  exit 1
fi
echo "check-start: $program was running after 5 s"
