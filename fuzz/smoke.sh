#!/usr/bin/env bash
# A short run of one fuzz target on its seeds: FUZZ [SEED_DIR...]. New inputs go to a scratch
# folder, never into the seeds; a crash leaves its input there and fails the run.
# FUZZ_SECONDS sets the length (default 3).
set -euo pipefail
fuzzer=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-smoke-XXXXXX")
mkdir "$scratch/new"
if "$fuzzer" -max_total_time="${FUZZ_SECONDS:-3}" -print_final_stats=1 -artifact_prefix="$scratch/" \
     "$scratch/new" "$@" 2>"$scratch/log"; then
  grep -E "^Done|number_of_executed_units" "$scratch/log" || true
  rm -rf "$scratch"
else
  tail -40 "$scratch/log"
  echo "fuzz smoke failed: input and log kept in $scratch" >&2
  exit 1
fi
