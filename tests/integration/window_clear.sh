#!/usr/bin/env bash
# The cleared frame in the real window, read back from the X server: a program on the engine
# clears its back screen to a known colour and presents it every frame, with the device and
# in the software drawing mode, and the X server shows that colour in every pixel of the
# 640x480 window both times. Run inside an X server:
#   window_clear.sh PROBE QZ_XPIXELS
set -u
probe=$1 xpixels=$2
. "$(dirname "$0")/window_common.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
use_leak_suppressions "$work"
# A colour that 5-6-5 keeps exactly (the software screen of a 16-bit screen mode is 5-6-5), so
# both runs must show the very same pixels.
colour=2151A5

# Fails unless window $1 is $2 x $3 and every one of its pixels has the clear colour.
expect_cleared() {
    local pixels
    pixels=$("$xpixels" "$1") || fail "$4: cannot read the window's pixels"
    echo "$pixels" | grep -qx "size $2 $3" || fail "$4: the window is not $2x$3: $(echo "$pixels" | head -1)"
    echo "$pixels" | grep -qx "visible $2 $3" || fail "$4: the window is not wholly on the screen"
    echo "$pixels" | sed -n 3p | grep -qx "colour $colour $(( $2 * $3 ))" ||
        fail "$4: not every pixel is $colour: $(echo "$pixels" | sed -n 3,5p | tr '\n' ' ')"
    echo "$4: the X server shows $2x$3 pixels of $colour"
}

# Ends the probe with SIGTERM and expects exit code 0.
end_probe() {
    kill -TERM "$1"
    wait_for_exit "$1" 50 || fail "$2: the probe did not end on SIGTERM"
    [ "$exit_code" = 0 ] || fail "$2: the probe ended with $exit_code"
}

for mode in device software; do
    mkdir "$work/$mode"
    flags=()
    [ "$mode" = software ] && flags=(--software)
    (cd "$work/$mode" && exec "$probe" --title "Clear $mode" --clear $colour --frames "$work/$mode/frames" "${flags[@]}") &
    pid=$!
    wid=$(wait_for_window "Clear $mode") || fail "$mode: no window"
    wait_for_frames "$work/$mode/frames" 20 || fail "$mode: the probe does not run"
    expect_cleared "$wid" 640 480 "$mode"
    end_probe "$pid" "$mode"
done
# The software run really drew without a device; the device run had one.
log() { iconv -f CP932 -t UTF-8 "$work/$1/Log.txt"; }
log device | grep -q "Ｚバッファを作成します.... 成功" || fail "the device run made no device: $(log device | tail -5)"
log software | grep -q "Ｚバッファを作成します" && fail "the software run made a device"

echo "1 passed, 0 failed"
