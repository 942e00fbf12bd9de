#!/usr/bin/env bash
# Real key presses through the SDL back-end (run inside an X server of its own): xdotool
# presses Space, Left and Right in the probe's window, and the probe must report them as key
# codes 57, 203 and 205, with the keyboard read through Win32 and through DirectInput.
# Usage: key_probe_test.sh <key_probe binary>
set -u
probe="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/qzkeyprobe.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=window_common.sh
. "$here/window_common.sh"
use_leak_suppressions "$work"

# Runs the probe in one keyboard mode ("win32" or "directinput") and checks what it saw.
run() {
    local mode="$1"
    local out="$work/probe-$mode.out"
    QZP_BACKEND=sdl "$probe" 30 "$mode" >"$out" 2>"$work/probe-$mode.err" &
    local pid=$!
    for _ in $(seq 1 100); do
        grep -q '^ready$' "$out" 2>/dev/null && break
        sleep 0.1
    done
    if ! grep -q '^ready$' "$out"; then
        kill "$pid" 2>/dev/null
        cat "$out" "$work/probe-$mode.err"
        echo "FAIL: the probe ($mode) did not start"
        return 1
    fi
    local window
    window="$(xdotool search --sync --limit 1 --name '^KeyProbe$')"
    xdotool windowfocus --sync "$window"
    sleep 0.3
    # Each key stays down for several frames, so a frame's read sees it held.
    for key in space Left Right; do
        xdotool keydown "$key"
        sleep 0.3
        xdotool keyup "$key"
        sleep 0.3
    done
    kill -TERM "$pid"
    wait "$pid"
    local status=$?
    echo "--- probe output ($mode)"
    cat "$out"
    local failed=0
    [ "$status" -eq 0 ] || { echo "FAIL: the probe ($mode) ended with $status"; failed=1; }
    grep -q '^backend sdl$' "$out" || { echo "FAIL: the probe ($mode) did not run on the SDL back-end"; failed=1; }
    grep -q "^keyboard $mode\$" "$out" || { echo "FAIL: the probe did not read the keyboard through $mode"; failed=1; }
    for code in 57 203 205; do
        grep -q "^down $code\$" "$out" || { echo "FAIL: ($mode) no key down for $code"; failed=1; }
        grep -q "^up $code\$" "$out" || { echo "FAIL: ($mode) no key up for $code"; failed=1; }
    done
    if grep -E '^(down|up) ' "$out" | grep -vqE ' (57|203|205)$'; then
        echo "FAIL: ($mode) keys other than the three pressed were reported"
        failed=1
    fi
    return "$failed"
}

status=0
run win32 || status=1
run directinput || status=1
exit "$status"
