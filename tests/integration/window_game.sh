#!/usr/bin/env bash
# The game's real window: title, client size and place, icon, the refusal of a second copy,
# a second copy that is allowed, and the close button. Run inside an X server:
#   window_game.sh ZORBLING GAME-DIR QZ_XCLOSE PROBE
set -u
zorbling=$1 gamedir=$2 xclose=$3 probe=$4
. "$(dirname "$0")/window_common.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
use_leak_suppressions "$work"

# The game reads data/img from its current folder and writes its log there.
mkdir "$work/first"
ln -s "$gamedir/data" "$work/first/data" || fail "no game data"
cd "$work/first" || fail "no game folder"
"$zorbling" > "$work/first.out" 2>&1 &
first=$!
wid=$(wait_for_window Zorbling) || fail "no window titled Zorbling"
info=$(xwininfo -id "$wid")
echo "$info" | grep -q "Width: 640$" || fail "client width is not 640: $info"
echo "$info" | grep -q "Height: 480$" || fail "client height is not 480: $info"
echo "$info" | grep -q "Map State: IsViewable" || fail "window is not shown: $info"
# Centred on the 1920x1080 screen by the engine's own frame metrics: the frame at
# (634, 259), so the client area at (637, 285).
echo "$info" | grep -q "Absolute upper-left X:  637$" || fail "client x is not 637: $info"
echo "$info" | grep -q "Absolute upper-left Y:  285$" || fail "client y is not 285: $info"
xprop -id "$wid" _NET_WM_NAME | grep -q '"Zorbling"' || fail "title: $(xprop -id "$wid" _NET_WM_NAME)"
xprop -id "$wid" _NET_WM_ICON | grep -q "Icon (32 x 32)" || fail "no 32x32 icon"
grep -q "runs without a window" "$work/first.out" && fail "the game did not find the display"

# A second copy says so in its log and ends on its own; the first goes on.
mkdir "$work/second"
(cd "$work/second" && exec "$zorbling") > "$work/second.out" 2>&1 &
second=$!
wait_for_exit "$second" 100 || fail "the second copy did not end on its own"
[ "$exit_code" = 0 ] || fail "the second copy ended with $exit_code"
iconv -f CP932 -t UTF-8 "$work/second/Log.txt" | grep -q "二重起動されています、ソフトを終了します" ||
    fail "the second copy's log does not say it was refused: $(iconv -f CP932 -t UTF-8 "$work/second/Log.txt")"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
[ "$(xdotool search --name '^Zorbling$' | wc -l)" = 1 ] || fail "more than one window"

# A program that allows a double start runs beside it.
mkdir "$work/allowed"
(cd "$work/allowed" && exec "$probe" --title Zorbling --allow-double-start --frames "$work/allowed/frames") &
allowed=$!
for _ in $(seq 1 100); do [ "$(frames "$work/allowed/frames")" -gt 10 ] && break; sleep 0.1; done
[ "$(frames "$work/allowed/frames")" -gt 10 ] || fail "the allowed second copy does not run"
iconv -f CP932 -t UTF-8 "$work/allowed/Log.txt" | grep -q "二重起動されていますが続行します" || fail "allowed copy's log"
kill -TERM "$allowed"
wait_for_exit "$allowed" 50 || fail "the allowed copy did not end on SIGTERM"
[ "$exit_code" = 0 ] || fail "the allowed copy ended with $exit_code"

# The close button's request (WM_DELETE_WINDOW) ends the game with exit code 0.
start=$(date +%s%N)
"$xclose" "$wid" || fail "could not send the close request"
wait_for_exit "$first" 100 || fail "the game did not end after the close request"
end=$(date +%s%N)
[ "$exit_code" = 0 ] || fail "the game ended with $exit_code"
echo "game ended $(( (end - start) / 1000000 )) ms after the close request"
echo "1 passed, 0 failed"
