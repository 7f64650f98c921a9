#!/usr/bin/env bash
# The tree's habits, checked in CI: every C++ file is formatted, the engine's includes follow
# the folder dependencies its CMake files declare, and the engine (source/, common/) is clean
# under the checks of .clang-tidy. Needs a configured build folder for its compile commands
# and its layers file (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

echo "== clang-format: every C++ file"
find app bench common docs fuzz source tests tools updater -name '*.cpp' -o -name '*.h' |
    sort | xargs clang-format-14 --dry-run -Werror
echo "clang-format: clean"

echo "== include layers: the engine"
bash scripts/check-layers.sh "$build/engine_layers.txt"

echo "== clang-tidy: the engine"
run-clang-tidy-14 -p "$build" -quiet -j "$(nproc)" "$PWD/(source|common)/.*\.cpp$" >"$build/clang-tidy.log" 2>&1 || {
    grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u
    echo "clang-tidy: findings above (whole log in $build/clang-tidy.log)"
    exit 1
}
echo "clang-tidy: clean"
