#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ci=false
[ "${CI:-}" = "true" ] && ci=true
bash scripts/deps.sh
cmake --preset default
# Formatting and the engine's clang-tidy checks: in CI, or when asked for.
if $ci || [ "${NERIM_LINT:-}" = "1" ]; then
    bash scripts/lint.sh build
fi
cmake --build --preset default -j "$(nproc)"
echo "== default tests"
ctest --preset default -j "$(nproc)"
# The 20-second fuzz smoke of every libFuzzer target: in CI, or when asked for.
if $ci || [ "${NERIM_FUZZ_SMOKE:-}" = "1" ]; then
    echo "== fuzz smoke"
    bash scripts/fuzz-smoke.sh
fi
# Every test under ASan + UBSan, the threaded parts under TSan: in CI, or when asked for.
if $ci || [ "${NERIM_SANITIZERS:-}" = "1" ]; then
    echo "== sanitizers"
    bash scripts/sanitizers.sh
fi
