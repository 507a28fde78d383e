#!/usr/bin/env bash
# `make test` after the release build: the release tests, while the sanitizer build compiles at
# idle priority, then the sanitizer tests. The X11 tests spend most of their time waiting on the
# display and timers, so on a two-core machine the build takes that time instead of queueing
# after the tests; at idle priority it never delays a test's own work.
# Usage: run-tests.sh BUILD_DIR TEST_JOBS (ctest's; MAKE from the environment).
set -uo pipefail
build="$1"
jobs="$2"
make="${MAKE:-make}"

sanitize_log="$(mktemp "${TMPDIR:-/tmp}/stashwell-sanitize-build.XXXXXX")"
trap 'rm -f "$sanitize_log"' EXIT
idle=(chrt --idle 0)
"${idle[@]}" true 2>/dev/null || idle=(nice -n 19)
# In its own process group, so that a failed release run stops all of it.
setsid "${idle[@]}" "$make" --no-print-directory build-sanitize >"$sanitize_log" 2>&1 &
sanitize_build=$!

(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)
release=$?
if [ "$release" -ne 0 ]; then
  kill -- "-$sanitize_build" 2>/dev/null
  wait "$sanitize_build" 2>/dev/null
  exit "$release"
fi

echo "== sanitizer build (it ran during the release tests)"
if ! wait "$sanitize_build"; then
  cat "$sanitize_log"
  echo "the sanitizer build failed" >&2
  exit 1
fi
tail -n 3 "$sanitize_log"
exec "$make" --no-print-directory test-sanitize
