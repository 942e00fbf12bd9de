#!/usr/bin/env bash
# The game's sound output on a real SDL audio device: SDL's disk driver writes what the
# device plays to a file at real-time pace. The game plays no sound, so the file must hold
# silence (zero bytes of 16-bit stereo) at the primary format's 176400 bytes a second for
# as long as the output was open (within 10 %). Without an audio device the game runs on,
# silent. Run inside an X server:
#   sound_disk.sh ZORBLING GAME-DIR QZ_XCLOSE
set -u
zorbling=$1 gamedir=$2 xclose=$3
. "$(dirname "$0")/window_common.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
use_leak_suppressions "$work"

mkdir "$work/game"
ln -s "$gamedir/data" "$work/game/data" || fail "no game data"
cd "$work/game" || fail "no game folder"
audio="$work/audio.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$zorbling" > "$work/game.out" 2>&1 &
game=$!
wid=$(wait_for_window Zorbling) || fail "no window titled Zorbling"
sleep 4
"$xclose" "$wid" || fail "could not send the close request"
wait_for_exit "$game" 100 || fail "the game did not end after the close request"
[ "$exit_code" = 0 ] || fail "the game ended with $exit_code: $(cat "$work/game.out")"

log=$(iconv -f CP932 -t UTF-8 Log.txt) || fail "no readable log"
echo "$log" | grep -q "DirectSound の初期化は正常に終了しました" || fail "sound did not start: $log"
echo "$log" | grep -q "ドライバ記述:SDL audio (disk)" || fail "the device list does not name SDL's disk output: $log"
# The output runs at the primary format from the line after SetFormat (the device list's
# heading) until sound shut-down.
stamp() { echo "$log" | grep "$1" | head -1 | cut -d: -f1; }
opened=$(stamp "DirectSound デバイスを列挙します")
closed=$(stamp "DirectSound の終了処理は正常に終了しました")
[ -n "$opened" ] && [ -n "$closed" ] || fail "no start or end stamp in the log: $log"
[ -f "$audio" ] || fail "SDL wrote no audio file"
size=$(stat -c %s "$audio")
expected=$(( (closed - opened) * 176400 / 1000 ))
echo "audio: $size bytes over $((closed - opened)) ms; $expected bytes expected at 176400 bytes a second"
[ "$expected" -gt 176400 ] || fail "the game ran too short a time: $((closed - opened)) ms"
[ $((size * 10)) -ge $((expected * 9)) ] || fail "too little audio: $size < 90 % of $expected"
[ $((size * 10)) -le $((expected * 11)) ] || fail "too much audio: $size > 110 % of $expected"
[ $((size % 4)) = 0 ] || fail "the file is not whole 16-bit stereo frames: $size bytes"
cmp -s -n "$size" "$audio" /dev/zero || fail "the output is not silence: $(od -A d -t x1 "$audio" | head -3)"

# Without an audio device at all (SDL's dummy driver plays nothing) start-up logs the
# failure and the game runs on, silent, and ends normally.
mkdir "$work/silent"
ln -s "$gamedir/data" "$work/silent/data" || fail "no game data"
cd "$work/silent" || fail "no game folder"
SDL_AUDIODRIVER=dummy "$zorbling" > "$work/silent.out" 2>&1 &
game=$!
wid=$(wait_for_window Zorbling) || fail "no window without an audio device"
sleep 1
kill -0 "$game" 2>/dev/null || fail "the game ended without an audio device"
"$xclose" "$wid" || fail "could not send the close request"
wait_for_exit "$game" 100 || fail "the silent game did not end after the close request"
[ "$exit_code" = 0 ] || fail "the silent game ended with $exit_code"
log=$(iconv -f CP932 -t UTF-8 Log.txt) || fail "no readable log"
echo "$log" | grep -q "初期化に失敗しました" || fail "no failure line without an audio device: $log"
echo "$log" | grep -q "エラーコード 88780078" || fail "no error code without an audio device: $log"
echo "$log" | grep -q "DirectSound の初期化は正常に終了しました" && fail "sound claims to have started: $log"
echo "1 passed, 0 failed"
