#!/usr/bin/env bash
# The test suite under AddressSanitizer + UndefinedBehaviorSanitizer (every test), then the
# threaded parts (communication task, relay, simulator, boot engine, logs, fault suites) under
# ThreadSanitizer. Any report fails the script, including one from an emulator or nerimctl
# process that a test started: their reports are collected in BUILD/sanitizer-reports.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
asan_reports=build-asan/sanitizer-reports
rm -rf "$asan_reports" && mkdir -p "$asan_reports"
ASAN_OPTIONS="log_path=$PWD/$asan_reports/asan" ctest --preset asan -j "$jobs"

threaded=(link_tests link_module_tests remote_tests remote_session_tests logic_tests
    updater_tests updater_emulator_tests updater_flash_end_to_end_tests logs_test
    logs_module_test faults_engine_test faults_nerimctl_test)
cmake --preset tsan >/dev/null
targets=()
for t in "${threaded[@]}" nerim-emu nerimctl; do targets+=(--target "$t"); done
cmake --build --preset tsan -j "$jobs" "${targets[@]}"
tsan_reports=build-tsan/sanitizer-reports
rm -rf "$tsan_reports" && mkdir -p "$tsan_reports"
failed=0
for t in "${threaded[@]}"; do
    if NERIM_DATA_DIR="$PWD/data" TSAN_OPTIONS="log_path=$PWD/$tsan_reports/tsan" \
        "build-tsan/bin/$t" >"$tsan_reports/$t.out" 2>&1; then
        echo "tsan $t: ok"
    else
        echo "tsan $t: FAILED (output in $tsan_reports/$t.out)"
        failed=1
    fi
done

for report in "$asan_reports"/asan.* "$tsan_reports"/tsan.*; do
    # LeakSanitizer may leave a file that only lists the suppressions it used.
    if [ -e "$report" ] && grep -q "ERROR:\|WARNING:\|runtime error" "$report"; then
        echo "sanitizer report: $report"
        cat "$report"
        failed=1
    fi
done
exit "$failed"
