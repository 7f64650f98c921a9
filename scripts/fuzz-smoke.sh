#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan + UBSan) and runs each one on its
# seed corpus in fuzz/corpus/NAME. New inputs go to a scratch corpus in the build folder,
# never into the repository; a crash, leak or time-out fails the script and its input is
# kept in BUILD/fuzz-findings/NAME/.
#
#   NERIM_FUZZ_SECONDS  time per target (default 20: the CI smoke; 600 for a campaign)
#   NERIM_FUZZ_JOBS     targets run at once (default 2)
#   NERIM_FUZZ_BUILD    build folder (default build-fuzz)
#   NERIM_FUZZ_TARGETS  names to run (default: every target of fuzz/CMakeLists.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${NERIM_FUZZ_SECONDS:-20}
jobs=${NERIM_FUZZ_JOBS:-2}
build=${NERIM_FUZZ_BUILD:-build-fuzz}
if [ -n "${NERIM_FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$NERIM_FUZZ_TARGETS"
else
    mapfile -t targets < <(sed -n 's/^nerim_add_fuzzer(\([a-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi

cmake --preset fuzz -B "$build" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
cmake --build "$build" -j "$jobs" "${build_targets[@]}"

logs="$build/fuzz-logs"
mkdir -p "$logs"

run_one() {
    local name=$1 scratch="$build/fuzz-scratch/$1" findings="$build/fuzz-findings/$1"
    local seeds=()
    mkdir -p "$scratch" "$findings"
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    if "$build/bin/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" "${seeds[@]}" \
        >"$logs/$name.log" 2>&1; then
        echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' \
            "$logs/$name.log" | grep -o '[0-9]*$') runs," \
            "$(grep -o 'cov: [0-9]* ft: [0-9]*' "$logs/$name.log" | tail -1))"
    else
        echo "fuzz $name: FAILED, see $logs/$name.log and $findings/" >&2
        grep -m5 -E 'ERROR|SUMMARY|runtime error' "$logs/$name.log" >&2 || true
        return 1
    fi
}
export -f run_one
export build seconds logs

started=$SECONDS
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || status=1
echo "fuzz smoke: ${#targets[@]} targets, $((SECONDS - started)) s"
exit $status
