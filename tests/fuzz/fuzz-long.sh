#!/usr/bin/env bash
# Runs the fuzz targets for HOURS hours in all (default 1), taking turns in slices of
# FUZZ_SLICE seconds (default 600) so that each target gets its share and the corpus of each
# grows. Uses one core at a time. Same build folder, corpus and artifacts as scripts/fuzz.sh; a
# target that fails is reported and left out of the remaining turns.
#
#   tests/fuzz/fuzz-long.sh [HOURS] [TARGET...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
hours="${1:-1}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(gzip_read unpack vendrel deflate_walk inflate)
slice="${FUZZ_SLICE:-600}"

# Build (and smoke-run) once; the slices then use what was built, so edits made meanwhile do not
# stop the run halfway.
FUZZ_SECONDS=5 FUZZ_TARGETS="${targets[*]}" bash "$root/scripts/fuzz.sh" || exit 1

end=$(( $(date +%s) + $(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }') ))
failed=()
while [ "$(date +%s)" -lt "$end" ] && [ ${#targets[@]} -gt 0 ]; do
  remaining=()
  for target in "${targets[@]}"; do
    left=$(( end - $(date +%s) ))
    [ "$left" -le 0 ] && { remaining+=("$target"); continue; }
    seconds=$(( left < slice ? left : slice ))
    if FUZZ_SKIP_BUILD=1 FUZZ_SECONDS="$seconds" FUZZ_TARGETS="$target" bash "$root/scripts/fuzz.sh"; then
      remaining+=("$target")
    else
      failed+=("$target")
    fi
  done
  targets=("${remaining[@]}")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-long: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz-long: done, no failures"
