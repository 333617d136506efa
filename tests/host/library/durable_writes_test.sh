#!/usr/bin/env bash
# A stored cover and a book written by the file service reach the disk in the order that
# survives a power cut: the temporary file is forced to the disk, renamed into place, and then
# its folder is forced. Watched with strace, for one test of each writer.
# Usage: durable_writes_test.sh <library_tests> <services_tests>
set -euo pipefail
command -v strace >/dev/null || { echo "strace missing: skipped"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "ptrace not permitted: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one test under strace and checks every rename in its trace; $3 is the name renamed to.
check() {
  local binary=$1 filter=$2 target=$3 trace=$work/trace
  strace -f -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$trace" \
    "$binary" --gtest_filter="$filter" >"$work/out" 2>&1 ||
    { cat "$work/out"; echo "$filter failed"; exit 1; }
  awk -v target="$target" -v filter="$filter" '
    # fsync(5</dir/.name.XXXXXX>) = 0
    /fsync\(/ { match($0, /<[^>]*>/); synced[substr($0, RSTART + 1, RLENGTH - 2)] = NR }
    /renameat\(/ && index($0, "\"" target "\"") {
      match($0, /<[^>]*>/); folder = substr($0, RSTART + 1, RLENGTH - 2)
      split($0, quoted, "\""); temporary = folder "/" quoted[2]
      if (!(temporary in synced)) { print filter ": " temporary " renamed before an fsync"; bad = 1 }
      renamed = NR; renamed_folder = folder
    }
    END {
      if (!renamed) { print filter ": no rename to " target; exit 1 }
      if (!(renamed_folder in synced) || synced[renamed_folder] < renamed) {
        print filter ": " renamed_folder " not forced to the disk after the rename"; exit 1
      }
      exit bad
    }' "$trace"
  echo "$filter: file forced, renamed, folder forced"
}

check "$1" "Rows/WriteLibraryCover.StoresOrRefuses/png_without_library_folder" \
  "0d6f3c1e-9a2b-4c5d-8e7f-0123456789ab.png"
check "$2" "FsServiceTest.WritesReadsMakesFoldersAndRemovesInsideTheLibrary" "b 1.epub"
