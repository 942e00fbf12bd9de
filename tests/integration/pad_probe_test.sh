#!/usr/bin/env bash
# Real pads and the real mouse through the SDL back-end (run inside an X server of its own).
# First the probe drives SDL virtual pads and checks what the engine reads (its own "ok" and
# "FAIL:" lines); then xdotool clicks, holds a button and turns the wheel over the probe's
# window, and the probe must report the clicks where they were made, the held button and
# the notches.
# Usage: pad_probe_test.sh <pad_probe binary>
set -u
probe="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/qzpadprobe.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=window_common.sh
. "$here/window_common.sh"
use_leak_suppressions "$work"

status=0

# ---- Pads --------------------------------------------------------------------------------
QZP_BACKEND=sdl timeout 60 "$probe" pads >"$work/pads.out" 2>"$work/pads.err"
pads_status=$?
echo "--- pads"
cat "$work/pads.out"
[ "$pads_status" -eq 0 ] || { echo "FAIL: the pad probe ended with $pads_status"; tail -20 "$work/pads.err"; status=1; }
grep -q '^backend sdl$' "$work/pads.out" || { echo "FAIL: the pad probe did not run on the SDL back-end"; status=1; }
grep -q '^pads done$' "$work/pads.out" || { echo "FAIL: the pad probe did not finish"; status=1; }

# ---- Mouse -------------------------------------------------------------------------------
QZP_BACKEND=sdl "$probe" mouse >"$work/mouse.out" 2>"$work/mouse.err" &
pid=$!
for _ in $(seq 1 100); do
    grep -q '^ready$' "$work/mouse.out" 2>/dev/null && break
    sleep 0.1
done
grep -q '^ready$' "$work/mouse.out" || { cat "$work/mouse.out" "$work/mouse.err"; echo "FAIL: the mouse probe did not start"; kill "$pid" 2>/dev/null; exit 1; }
window="$(xdotool search --sync --limit 1 --name '^PadProbe$')"
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool mousemove --window "$window" 100 80
sleep 0.2
xdotool click 1
sleep 0.3
xdotool mousemove --window "$window" 30 40
sleep 0.2
xdotool click 3
sleep 0.3
xdotool mousemove --window "$window" 200 150
sleep 0.2
xdotool mousedown 1
sleep 0.4
xdotool mouseup 1
sleep 0.3
xdotool click 4
sleep 0.2
xdotool click 4
sleep 0.2
xdotool click 5
sleep 0.4
kill -TERM "$pid"
wait "$pid"
mouse_status=$?
echo "--- mouse"
cat "$work/mouse.out"
[ "$mouse_status" -eq 0 ] || { echo "FAIL: the mouse probe ended with $mouse_status"; tail -20 "$work/mouse.err"; status=1; }
grep -q '^backend sdl$' "$work/mouse.out" || { echo "FAIL: the mouse probe did not run on the SDL back-end"; status=1; }
grep -q '^click 1 100 80$' "$work/mouse.out" || { echo "FAIL: no left click at 100 80"; status=1; }
grep -q '^click 2 30 40$' "$work/mouse.out" || { echo "FAIL: no right click at 30 40"; status=1; }
grep -q '^click 1 200 150$' "$work/mouse.out" || { echo "FAIL: no left click at 200 150"; status=1; }
grep -q '^buttons 1 at 200 150$' "$work/mouse.out" || { echo "FAIL: the held left button was not read"; status=1; }
# Two notches away from the user, then one toward: 2 - 1 in all.
wheel=$(sed -n 's/^wheel //p' "$work/mouse.out" | paste -sd+ - | bc)
[ "${wheel:-0}" -eq 1 ] || { echo "FAIL: the wheel came to ${wheel:-0} notches, not 1"; status=1; }
grep -q '^wheel -1$' "$work/mouse.out" || { echo "FAIL: the notch toward the user was not read"; status=1; }
exit "$status"
