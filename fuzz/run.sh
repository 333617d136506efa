#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 in their own build folder, seeds them with the
# archives and manifests that the host tests write, runs each for a while and prints the
# executions and coverage. Usage: fuzz/run.sh [--smoke | --seconds N]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=300
case "${1:-}" in
  --smoke) seconds=8 ;;
  --seconds) seconds=${2:?--seconds needs a number} ;;
  "") ;;
  *) echo "usage: $0 [--smoke | --seconds N]" >&2; exit 2 ;;
esac

build=${LUMENPAGE_FUZZ_BUILD:-$root/build-fuzz}
targets="fuzz_read_backup_archive fuzz_parse_manifest_json fuzz_read_command_arguments"
# The seeds come from the host tests; reuse the normal build's test program when it exists.
seed_tests=$root/${BUILD:-build}/tests/host/backup/backup_tests
if [ ! -x "$seed_tests" ]; then
  seed_tests=$build/tests/host/backup/backup_tests
  targets="$targets backup_tests"
fi
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENPAGE_FUZZ=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target $targets >/dev/null

seeds=$build/fuzz-seeds
rm -rf "$seeds"
LUMENPAGE_FUZZ_SEEDS=$seeds "$seed_tests" --gtest_filter='*Archive*:*Manifest*' >/dev/null
# Request bodies as the page sends them, and a few that the bridge must refuse.
mkdir -p "$seeds/arguments"
n=0
for body in '{"fileName":"a.epub"}' '{"bookId":"5b0f2a4e-8c1d-4e7a-9f3b-2d6c8e1a4b7f","extension":"png","bytes":[137,80,78,71,13,10,26,10]}' \
  '{"db":"sqlite:reader.db","query":"SELECT $1","values":["x",1,null,2.5,true]}' \
  '{"path":"library","options":{"baseDir":"AppLocalData","recursive":true}}' \
  '{"options":{"multiple":false,"directory":false,"filters":[{"name":"Livro EPUB","extensions":["epub"]}]}}' \
  '{"bytes":[1,2],"bytes":[3],"bookId":"\u00e7\ud83d\ude00"}' "$(printf '[%.0s' $(seq 130))"; do
  n=$((n + 1))
  printf '%s' "$body" >"$seeds/arguments/seed-$n"
done

# The harnesses run at once; each prints its own line when done.
run_harness() {
  local harness=$1 kind=$2 max_len=$3
  local corpus=$build/fuzz-corpus/$harness artifacts=$build/fuzz-artifacts/$harness
  local log=$build/fuzz-$harness.log
  mkdir -p "$corpus" "$artifacts"
  local result=0
  "$build/fuzz/fuzz_$harness" "$corpus" "$seeds/$kind" -max_total_time="$seconds" \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 ||
    result=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[^ ]+' "$log" | tail -1)
  echo "$harness: ${seconds}s, ${runs:-?} executions, ${cov:-no coverage line}"
  if [ "$result" -ne 0 ]; then
    echo "$harness: FINDING (exit $result), see $log and $artifacts" >&2
    return 1
  fi
}

run_harness read_backup_archive archive 131072 &
archive_job=$!
run_harness parse_manifest_json manifest 65536 &
manifest_job=$!
run_harness read_command_arguments arguments 65536 &
arguments_job=$!
status=0
wait "$archive_job" || status=1
wait "$manifest_job" || status=1
wait "$arguments_job" || status=1
exit $status
