#!/usr/bin/env bash
# Runs every end-to-end suite against build/lumenpage-test, under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/../.."
shopt -s nullglob
suites=(tests/e2e/*.test.mjs)
[ ${#suites[@]} -gt 0 ] || { echo "no end-to-end suites"; exit 0; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" node --test --test-concurrency=1 "${suites[@]}"
fi
exec node --test --test-concurrency=1 "${suites[@]}"
