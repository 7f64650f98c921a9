#!/usr/bin/env bash
# The demonstration without a display: an emulated module on a pseudo-terminal, identified,
# its status printed and its settings read into a settings file by nerimctl.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${NERIM_BIN:-build/bin}
work=$(mktemp -d)
emu_pid=
cleanup() {
    [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/nerim-emu" module --model quadrim --events 40 --logs 500 >"$work/emu.out" &
emu_pid=$!
for _ in $(seq 50); do
    [ -s "$work/emu.out" ] && break
    sleep 0.1
done
port=$(head -n1 "$work/emu.out")
[ -n "$port" ] || { echo "The emulated module did not start." >&2; exit 1; }
echo "Emulated module on $port"
export NERIM_PORT=$port

echo; echo "== nerimctl identify"
"$bin/nerimctl" identify
echo; echo "== nerimctl status"
"$bin/nerimctl" status
echo; echo "== nerimctl settings read -o $work/demo.nmc"
"$bin/nerimctl" settings read -o "$work/demo.nmc"
echo; echo "Done: every step above ran against the emulated module."
