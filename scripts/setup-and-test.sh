#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short run of each fuzzer on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== build"
scripts/build.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j 2

echo "== sanitizer build and unit tests"
scripts/build.sh build-asan -DQUENBAR_SANITIZE=ON -DQUENBAR_GUI=OFF -DQUENBAR_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j 2 -E EndToEnd

if [ -d tests/fuzz ]; then
  echo "== fuzzers"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUENBAR_FUZZ=ON -DQUENBAR_GUI=OFF -DQUENBAR_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target fuzzers -j "$(nproc)"
  tests/fuzz/run-fuzzers.sh build-fuzz 20
fi
echo "== all tests passed"
