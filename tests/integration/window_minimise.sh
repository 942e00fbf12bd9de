#!/usr/bin/env bash
# Minimising a real window stops the program's loop until it is restored. Needs a window
# manager (iconifying is the window manager's): openbox. Run inside an X server:
#   window_minimise.sh PROBE QZ_XCLOSE
set -u
probe=$1 xclose=$2
. "$(dirname "$0")/window_common.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; sleep 1; kill -KILL $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
use_leak_suppressions "$work"

openbox > "$work/openbox.out" 2>&1 &
for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

cd "$work" || fail "no work folder"
"$probe" --title MinimiseProbe --frames "$work/frames" > "$work/probe.out" 2>&1 &
pid=$!
wid=$(wait_for_window MinimiseProbe) || fail "no probe window"
for _ in $(seq 1 100); do [ "$(frames "$work/frames")" -gt 10 ] && break; sleep 0.1; done
[ "$(frames "$work/frames")" -gt 10 ] || fail "the probe's loop does not run"

xdotool windowminimize "$wid" || fail "could not minimise"
for _ in $(seq 1 50); do xprop -id "$wid" _NET_WM_STATE | grep -q HIDDEN && break; sleep 0.1; done
xprop -id "$wid" _NET_WM_STATE | grep -q HIDDEN || fail "the window manager did not minimise the window"
sleep 0.5
before=$(frames "$work/frames")
sleep 1.5
during=$(frames "$work/frames")
[ "$before" = "$during" ] || fail "frames ran while minimised: $before then $during"
kill -0 "$pid" 2>/dev/null || fail "the probe ended while minimised"

xdotool windowactivate "$wid" 2>/dev/null || xdotool windowmap "$wid"
for _ in $(seq 1 100); do [ "$(frames "$work/frames")" -gt "$during" ] && break; sleep 0.1; done
after=$(frames "$work/frames")
[ "$after" -gt "$during" ] || fail "the loop did not go on after the restore ($during then $after)"
echo "frames: $before before, $during after 1.5 s minimised, $after after the restore"

"$xclose" "$wid" || fail "could not send the close request"
wait_for_exit "$pid" 100 || fail "the probe did not end after the close request"
[ "$exit_code" = 0 ] || fail "the probe ended with $exit_code"
echo "1 passed, 0 failed"
