#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then runs every test: front-end unit
# tests, the C++ tests (also built with AddressSanitizer and UBSan), the
# end-to-end tests in chromium, the GTK window tests under Xvfb and the
# release packages (built by packaging/release.sh into a temporary folder).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh || { echo "test: set-up failed"; exit 1; }
source scripts/env.sh

export NO_AT_BRIDGE=1
JOBS="$(nproc)"
FAILED=()
step() {
  local name="$1"; shift
  echo
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; FAILED+=("$name"); fi
}

in_session() { scripts/in-session.sh "$@"; }

step "front-end unit tests" bash -c "cd frontend && npx vitest run"
step "C++ tests" in_session ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600

if [ "${ORVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
  step "C++ tests with AddressSanitizer and UBSan" bash -c "
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_FRONTEND=OFF \
      -DORVANE_BUILD_BENCH=OFF -DORVANE_DIST_DIR='$ROOT/dist' >/dev/null &&
    cmake --build build-asan -j $JOBS &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      scripts/in-session.sh ctest --test-dir build-asan --output-on-failure -j $JOBS --timeout 900"
fi

step "end-to-end tests (chromium, web shell)" in_session node --test --test-concurrency=1 tests/e2e/
step "GTK window tests (Xvfb)" in_session xvfb-run -a -s "-screen 0 2000x1200x24" node --test --test-concurrency=1 tests/gtk/
step "packages: .deb and AppImage from packaging/release.sh" in_session xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=1 tests/packaging/
step "desktop integration (private buses, Xvfb)" in_session xvfb-run -a -s "-screen 0 2000x1200x24" node --test --test-concurrency=1 tests/desktop/

echo
if [ "${#FAILED[@]}" -gt 0 ]; then
  echo "test: FAILED: ${FAILED[*]}"
  exit 1
fi
echo "test: every suite passed"
