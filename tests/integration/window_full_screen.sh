#!/usr/bin/env bash
# Full screen and back in a real X server whose screen is 640x480 (the only display mode an
# Xvfb screen has is its own size, and full screen needs a mode of the draw size), under a
# window manager (openbox) that keeps the full-screen state: a program on the engine that
# clears every frame to a known colour goes full screen, is shown full screen, comes back,
# and its window is a 640x480 client area showing the colour again. Run inside the server:
#   window_full_screen.sh PROBE QZ_XPIXELS
set -u
probe=$1 xpixels=$2
. "$(dirname "$0")/window_common.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
use_leak_suppressions "$work"
colour=2151A5

openbox > "$work/openbox.out" 2>&1 &
for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
log() { iconv -f CP932 -t UTF-8 "$work/Log.txt"; }

cd "$work" || fail "no work folder"
"$probe" --title FullScreenProbe --clear $colour --frames "$work/frames" --full-screen-at 60 --windowed-at 150 \
    > "$work/probe.out" 2>&1 &
pid=$!
wid=$(wait_for_window FullScreenProbe) || fail "no probe window"
wait_for_frames "$work/frames" 20 || fail "the probe's loop does not run"
state "$wid" | grep -q FULLSCREEN && fail "the window is full screen before the switch"

wait_for_frames "$work/frames" 80 || fail "the probe stopped after going full screen: $(tail -3 "$work/probe.out")"
full=$(xdotool search --name "^FullScreenProbe\$" | head -1)
[ -n "$full" ] || fail "no window in full screen"
state "$full" | grep -q _NET_WM_STATE_FULLSCREEN || fail "the window is not full screen: $(state "$full")"
xwininfo -id "$full" | grep -q "Absolute upper-left X:  0$" || fail "the full-screen window is not at the left edge"
echo "full screen: $(state "$full")"

wait_for_frames "$work/frames" 180 || fail "the probe stopped after coming back: $(tail -3 "$work/probe.out")"
sleep 0.3
wid=$(xdotool search --name "^FullScreenProbe\$" | head -1)
state "$wid" | grep -q FULLSCREEN && fail "the window stayed full screen: $(state "$wid")"
info=$(xwininfo -id "$wid")
echo "$info" | grep -q "Width: 640$" || fail "client width is not 640: $info"
echo "$info" | grep -q "Height: 480$" || fail "client height is not 480: $info"
pixels=$("$xpixels" "$wid") || fail "cannot read the window's pixels"
# The window manager's frame pushes part of the client area off the 640x480 screen: every
# pixel of the part on it must have the colour, and that part must be most of the window.
read -r _ vw vh <<< "$(echo "$pixels" | sed -n 2p)"
[ "$(( vw * vh ))" -ge $(( 640 * 480 / 2 )) ] || fail "less than half of the window is on the screen: $vw x $vh"
echo "$pixels" | sed -n 3p | grep -qx "colour $colour $(( vw * vh ))" ||
    fail "the window does not show the colour again: $(echo "$pixels" | sed -n 1,4p | tr '\n' ' ')"
echo "back in a window: 640x480, the $vw x $vh on the screen showing $colour"
log | grep -q "ウインドウモードフラグが倒されました" || fail "the log shows no switch to full screen"
log | grep -q "ウインドウモードフラグが立てられました" || fail "the log shows no switch back"

kill -TERM "$pid"
wait_for_exit "$pid" 50 || fail "the probe did not end on SIGTERM"
[ "$exit_code" = 0 ] || fail "the probe ended with $exit_code"
echo "1 passed, 0 failed"
