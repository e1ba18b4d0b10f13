#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then builds the fuzz targets with clang
# and runs each briefly from its seeds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

scripts/build.sh build
ctest --test-dir build --output-on-failure -j2

scripts/build.sh build-asan -DKPL_SANITIZE=ON -DKPL_BUILD_BENCH=OFF
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2

# Only the modules, the platform and the targets: no tests, no benchmarks, no host.
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKPL_FUZZ=ON \
  -DKPL_BUILD_TESTS=OFF -DKPL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target fuzz_targets
# A fixed seed makes a failure here one that the same command repeats.
FUZZ_ARGS="-seed=1 ${FUZZ_ARGS:-}" fuzz/run-fuzz.sh build-fuzz 45
