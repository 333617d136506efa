#!/usr/bin/env bash
# Runs every end-to-end suite against build/lumenpage-test, under Xvfb when there is no display:
# the window's suites, then the kill sweeps, the full disk and the large backup (tests/e2e/sweeps;
# the full disk needs root, as CI has). The X server keeps running when its last client leaves:
# by default it resets then, and a program that starts during the reset cannot open the display.
set -euo pipefail
cd "$(dirname "$0")/../.."
shopt -s nullglob
suites=(tests/e2e/*.test.mjs tests/e2e/sweeps/*.test.mjs)
[ ${#suites[@]} -gt 0 ] || { echo "no end-to-end suites"; exit 0; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" node --test --test-concurrency=1 "${suites[@]}"
fi
exec node --test --test-concurrency=1 "${suites[@]}"
