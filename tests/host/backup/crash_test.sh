#!/usr/bin/env bash
# Kills a backup and a restore at every write, fsync, rename, unlink and mkdir in turn (strace
# fault injection), and checks after each kill that the backup file is wholly the old one or
# wholly the new one, and that the library folder is, once the driver's recovery (what start-up
# does) has run, with no staging or previous folder left.
# Usage: crash_test.sh <backup_driver> <fixture-epub-folder>
set -euo pipefail
driver=$1
fixtures=$2
[ -f "$fixtures/salt-marsh-songs.epub" ] || { echo "fixtures missing in $fixtures: skipped"; exit 77; }
command -v strace >/dev/null || { echo "strace missing: skipped"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "ptrace not permitted: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
syscalls="write fsync rename renameat2 unlink unlinkat rmdir mkdir"

png() { printf '\x89PNG\r\n\x1a\n%s' "$1"; }

# A library of two books (one with a cover) and its manifest, under $1 with ids $2 and $3.
make_library() {
  local data=$1 first=$2 second=$3 book_one=$4 book_two=$5
  mkdir -p "$data/library/covers"
  cp "$book_one" "$data/library/$first.epub"
  cp "$book_two" "$data/library/$second.epub"
  png "cover of $first" >"$data/library/covers/$first.png"
  local rows="" id
  for id in "$first" "$second"; do
    local file=$data/library/$id.epub cover=null
    [ -f "$data/library/covers/$id.png" ] && cover="\"library/covers/$id.png\""
    [ -n "$rows" ] && rows+=","
    rows+="{\"id\":\"$id\",\"storedPath\":\"library/$id.epub\",\"fileHash\":\"$(sha256sum "$file" | cut -d' ' -f1)\",\"fileSize\":$(stat -c %s "$file"),\"coverPath\":$cover}"
  done
  printf '{"format":"lumenpage-backup","version":1,"data":{"books":[%s]}}' "$rows" >"$data.json"
}

# Every entry below the folder with the digest of each file: equal listings, equal folders.
listing() {
  if [ ! -e "$1" ]; then echo "absent"; return; fi
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

old_a=00000000-0000-4000-8000-0000000000a1 old_b=00000000-0000-4000-8000-0000000000b1
new_a=00000000-0000-4000-8000-0000000000a2 new_b=00000000-0000-4000-8000-0000000000b2
make_library "$work/old" "$old_a" "$old_b" "$fixtures/salt-marsh-songs.epub" "$fixtures/garden-stories.epub"
make_library "$work/new" "$new_a" "$new_b" "$fixtures/garden-stories.epub" "$fixtures/salt-marsh-songs.epub"
mkdir -p "$work/out"
"$driver" create "$work/old" "$work/old.lumenpage-backup" "$work/old.json"
"$driver" create "$work/new" "$work/new.lumenpage-backup" "$work/new.json"
listing "$work/old/library" >"$work/old.listing"
listing "$work/new/library" >"$work/new.listing"

# Runs the driver with the Nth call of one system call killed; answers 0 when it completed.
run_killed() {
  local syscall=$1 n=$2
  shift 2
  local code=0
  # The braces keep the shell's own "Killed" notice out of the output.
  { strace -f -o /dev/null -e trace="$syscall" -e inject="$syscall:signal=KILL:when=$n" \
    "$driver" "$@" 2>"$work/stderr"; } 2>/dev/null || code=$?
  if [ "$code" -eq 0 ]; then return 0; fi
  if [ "$code" -ne 137 ]; then
    echo "driver failed with $code: $(cat "$work/stderr")" >&2
    exit 1
  fi
  return 1
}

points=0
summary=""
for syscall in $syscalls; do
  before=$points
  # create: the destination holds the old backup until the new one replaces it whole.
  for ((n = 1; ; n++)); do
    cp "$work/old.lumenpage-backup" "$work/out/backup.lumenpage-backup"
    points=$((points + 1))
    if run_killed "$syscall" "$n" create "$work/new" "$work/out/backup.lumenpage-backup" "$work/new.json"; then
      cmp -s "$work/out/backup.lumenpage-backup" "$work/new.lumenpage-backup" ||
        { echo "create completed at $syscall #$n but the backup is not the new one" >&2; exit 1; }
      break
    fi
    if ! cmp -s "$work/out/backup.lumenpage-backup" "$work/old.lumenpage-backup" &&
       ! cmp -s "$work/out/backup.lumenpage-backup" "$work/new.lumenpage-backup"; then
      echo "create killed at $syscall #$n left a backup that is neither old nor new" >&2
      exit 1
    fi
    rm -rf "$work/out" && mkdir "$work/out"
  done
  # restore: the library folder is the old one until the new one replaces it whole.
  for ((n = 1; ; n++)); do
    rm -rf "$work/data" && mkdir "$work/data" && cp -a "$work/old/library" "$work/data/library"
    points=$((points + 1))
    if run_killed "$syscall" "$n" restore "$work/data" "$work/new.lumenpage-backup" "$work/new.json"; then
      listing "$work/data/library" | cmp -s - "$work/new.listing" ||
        { echo "restore completed at $syscall #$n but the library is not the new one" >&2; exit 1; }
      break
    fi
    "$driver" recover "$work/data" || { echo "recovery after $syscall #$n failed" >&2; exit 1; }
    now=$(listing "$work/data/library")
    if [ "$now" != "$(cat "$work/old.listing")" ] && [ "$now" != "$(cat "$work/new.listing")" ]; then
      echo "restore killed at $syscall #$n left a library that is neither old nor new" >&2
      exit 1
    fi
    if [ -n "$(cd "$work/data" && ls -A | grep -v '^library$')" ]; then
      echo "restore killed at $syscall #$n left $(ls -A "$work/data")" >&2
      exit 1
    fi
  done
  summary+=" $syscall:$((points - before - 2))"
done
echo "crash test: $((points - 2 * $(wc -w <<<"$syscalls"))) crash points (create and restore;$summary), all old or new"
