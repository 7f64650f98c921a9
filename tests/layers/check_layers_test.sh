#!/usr/bin/env bash
# Runs scripts/check-layers.sh on copies of the engine with one fault planted each.
set -euo pipefail
root=$1
layers=$2
check=$root/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A fresh copy of the engine folders in $work/tree.
fresh_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    cp -r "$root/source" "$root/common" "$work/tree/"
}

# expect NAME STATUS PATTERN LAYERS_FILE: the check's exit status and a line it prints.
expect() {
    local name=$1 status=$2 pattern=$3 file=$4 out rc=0
    out=$(bash "$check" "$file" "$work/tree" 2>&1) || rc=$?
    if [ "$rc" -ne "$status" ] || ! grep -qE -- "$pattern" <<<"$out"; then
        echo "FAIL $name: exit $rc (want $status), output lacks /$pattern/:"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

# plant FILE LINE TEXT: TEXT becomes line LINE of the copied FILE.
plant() {
    sed -i "$(($2 - 1))a $3" "$work/tree/$1"
}

fresh_tree
expect "the tree as it is" 0 "every engine include follows" "$layers"

# Included file, line, included path, expected report.
while IFS='|' read -r file line include report; do
    fresh_tree
    plant "$file" "$line" "#include \"$include\""
    expect "$file includes $include" 1 "^$file:$line: \"$include\": $report" "$layers"
done <<'CASES'
source/settings/fields.cpp|3|logic/logic_layouts.h|settings may not include logic \(settings depends on: [a-z ]+\)
source/text/app_settings.h|12|settings/sections.h|text may not include settings
source/settings/settings_store.h|6|configuration/settings_image.h|settings may not include configuration
common/crc16.cpp|2|text/ui_text.h|common may not include text \(common depends on: nothing\)
source/link/comm.cpp|2|app/main_window.h|link may not include app, which is no engine folder
source/timers/timers.cpp|2|../settings/fields.h|name the folder from source/
CASES

# Declarations bent to allow an include from settings/ to logic/ close a loop.
fresh_tree
sed 's/^settings:/settings: logic/' "$layers" >"$work/loop.txt"
expect "settings declared above logic" 1 "declared dependencies run in a loop: .*settings -> logic" \
    "$work/loop.txt"

# A folder whose library CMake does not know.
fresh_tree
mkdir "$work/tree/source/extra"
echo '#include "settings/fields.h"' >"$work/tree/source/extra/extra.cpp"
expect "a folder without a library" 1 "folder extra has no library" "$layers"

[ "$failures" -eq 0 ]
