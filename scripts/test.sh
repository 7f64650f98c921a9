#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default -j "$(nproc)"
# The 20-second fuzz smoke of every libFuzzer target: in CI, or when asked for.
if [ "${CI:-}" = "true" ] || [ "${NERIM_FUZZ_SMOKE:-}" = "1" ]; then
    bash scripts/fuzz-smoke.sh
fi
# Every test under ASan + UBSan, the threaded parts under TSan: in CI, or when asked for.
if [ "${CI:-}" = "true" ] || [ "${NERIM_SANITIZERS:-}" = "1" ]; then
    bash scripts/sanitizers.sh
fi
