#!/usr/bin/env bash
# Installs what is missing, builds and starts NerimManager. Without a module attached it
# starts the demonstration module; without a display it shows the same headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=build/bin

module_attached() {
    [ -n "${NERIM_PORT:-}" ] && return 0
    for d in /sys/class/tty/*/device/driver; do
        [ "$(basename "$(readlink -f "$d")")" = cdc_acm ] && return 0
    done 2>/dev/null
    return 1
}

demo=(--demo)
module_attached && demo=()

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/NerimManager" ]; then
    exec "$bin/NerimManager" "${demo[@]}" "$@"
fi

echo "No display found: showing the demonstration headless with nerimctl."
exec bash scripts/demo-headless.sh
