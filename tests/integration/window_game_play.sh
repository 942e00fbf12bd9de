#!/usr/bin/env bash
# The game played in its real window, seen from the X server (never asked of the game):
# on the title screen the stars turn between two captures while the ball, the bar and the
# bottom of the screen stay the same; Right held with xdotool starts the game and moves the
# bar until it rests at the right wall, where the rules put it; the title picture is gone and
# the bar is no longer at its start. While the game runs, "Score:n" is written in white at the
# top left; with the bar at the wall the ball falls, the score panel appears, and the final
# score shows in white through the panel's window while the top-left score is gone. Run inside
# an X server:
#   window_game_play.sh ZORBLING GAME-DIR QZ_XREGION
set -u
zorbling=$1 gamedir=$2 xregion=$3
. "$(dirname "$0")/window_common.sh"
work=$(mktemp -d)
trap 'xdotool keyup Right 2>/dev/null; kill $(jobs -p) 2>/dev/null; sleep 1; kill -KILL $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
use_leak_suppressions "$work"
img="$gamedir/data/img"

# Where the rules draw the pictures: each is drawn centred on its point (top-left = centre
# minus half its size). The bar (70x14) starts centred at (320, 450); Right moves it 7 a
# frame while its x is at most 605, so it stops at 320 + 7 * 41 = 607: top-left (572, 443),
# its last two columns beyond the 640-wide window. The ball (24x24) rests at (320, 431), the
# title picture (400x200) is centred at (320, 220).
bar_start="285 443" bar_wall="572 443" ball_start="308 419" title="120 120"
# The stars (40x40, centres at y < 400) turn inside rows 0..428; nothing but the ball and
# the bar is drawn below that, and on the title screen neither moves.
stars_band="0 0 640 429" still_band="0 429 640 51"
# The score panel (400x220) is centred at (320, 220); its transparent window spans panel
# columns 188..331 and rows 110..171. The final score is drawn at (320, 230), under the panel.
panel="120 110" panel_window="308 220 144 62" score_at_x=320 score_at_y=230
# "Score:n" is drawn from (0, 0) in the 20-pixel default font; the final score in 40 pixels.
score_band="0 0 200 24"
# The game draws at 32 bits on this 24-bit screen, and opaque texels drawn unscaled at whole
# pixels are copied: the pixels must be the picture's own.
tolerance=0

# "N M" for picture $2 at x y ($3 $4) in capture $1: N of its M opaque pixels in the window
# match the capture.
match() {
    local line
    line=$("$xregion" match "$1" "$img/$2" $3 $4 $tolerance) || fail "cannot compare $2 with $1"
    echo "$line" | awk '{print $2, $4}'
}
# True when every one of the M (> $5) opaque pixels of picture $2 matches at $3 $4.
shows() { local n m; read -r n m <<< "$(match "$1" "$2" "$3" "$4")"; [ "$m" -gt "$5" ] && [ "$n" = "$m" ]; }
# True when under a tenth of picture $2's opaque pixels match at $3 $4.
lacks() { local n m; read -r n m <<< "$(match "$1" "$2" "$3" "$4")"; [ "$m" -gt 0 ] && [ $((n * 10)) -lt "$m" ]; }
differ() { "$xregion" differ "$1" "$2" $3 | awk '{print $2}'; }
capture() { "$xregion" save "$wid" "$1" || fail "cannot read the window's pixels into $1"; }

# The game reads data/img from its current folder and writes its log there.
mkdir "$work/game"
ln -s "$gamedir/data" "$work/game/data" || fail "no game data"
cd "$work/game" || fail "no game folder"
"$zorbling" > "$work/game.out" 2>&1 &
game=$!
wid=""
for _ in $(seq 1 200); do
    wid=$(xdotool search --name '^Zorbling$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no window titled Zorbling within 20 s: $(tail -5 "$work/game.out")"

# The title screen (within 20 s): the title picture, the ball and the bar where the game
# starts them.
deadline=$((SECONDS + 20))
while :; do
    capture "$work/title1.ppm"
    shows "$work/title1.ppm" Start.png $title 14000 && break
    [ $SECONDS -lt $deadline ] || break
    sleep 0.2
done
shows "$work/title1.ppm" Start.png $title 14000 || fail "no title picture at ($title): $(match "$work/title1.ppm" Start.png $title)"
shows "$work/title1.ppm" bar.png $bar_start 900 || fail "the bar is not at ($bar_start): $(match "$work/title1.ppm" bar.png $bar_start)"
shows "$work/title1.ppm" ball.png $ball_start 380 || fail "the ball is not at ($ball_start): $(match "$work/title1.ppm" ball.png $ball_start)"
echo "title screen: title picture, bar and ball where the game starts them (bar: $("$xregion" match "$work/title1.ppm" "$img/bar.png" $bar_start 0))"

# Some frames later the stars have turned; the ball, the bar and the screen's bottom have not.
sleep 0.5
capture "$work/title2.ppm"
turned=$(differ "$work/title1.ppm" "$work/title2.ppm" "$stars_band")
still=$(differ "$work/title1.ppm" "$work/title2.ppm" "$still_band")
[ "${turned:-0}" -gt 0 ] || fail "the stars did not turn between two captures 0.5 s apart"
[ "$still" = 0 ] || fail "$still pixels changed where nothing moves (rows 429..479)"
shows "$work/title2.ppm" Start.png $title 14000 || fail "the title picture moved"
echo "stars: $turned pixels changed in rows 0..428; rows 429..479 unchanged"

# Right held: the game starts and the bar runs to the right wall.
xdotool windowfocus --sync "$wid" || fail "cannot focus the game's window"
xdotool keydown Right || fail "xdotool keydown Right"
at_wall=0
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ]; do
    capture "$work/play.ppm"
    shows "$work/play.ppm" bar.png $bar_wall 880 && { at_wall=1; break; }
    sleep 0.2
done
xdotool keyup Right || fail "xdotool keyup Right"
[ "$at_wall" = 1 ] || fail "the bar did not reach ($bar_wall) within 20 s: $(match "$work/play.ppm" bar.png $bar_wall)"
lacks "$work/play.ppm" bar.png $bar_start || fail "the bar is still at ($bar_start): $(match "$work/play.ppm" bar.png $bar_start)"
lacks "$work/play.ppm" Start.png $title || fail "the title picture is still shown: $(match "$work/play.ppm" Start.png $title)"
echo "Right held: the bar rests at ($bar_wall), the game left its title (bar: $("$xregion" match "$work/play.ppm" "$img/bar.png" $bar_wall 0))"

# Released, the bar stays at the wall.
sleep 0.3
capture "$work/after.ppm"
shows "$work/after.ppm" bar.png $bar_wall 880 || fail "the bar left the wall after Right was released: $(match "$work/after.ppm" bar.png $bar_wall)"
kill -0 "$game" 2>/dev/null || fail "the game ended: $(tail -5 "$work/game.out")"

# White pixels (the text's colour) of a rectangle: "N X0 Y0 X1 Y1". A fully covered pixel of
# antialiased text is drawn at alpha 252 of 255, so white is anything from 240 up; only a
# few highlights of the star (7 pixels) and the ball (15) are that light.
white() { "$xregion" colour "$1" $2 ffffff 15 | awk '{print $2, $4, $5, $6, $7}'; }

# The score, in white at the top left: at least "Score:" and a digit, on the first rows.
read -r n x0 y0 x1 y1 <<< "$(white "$work/after.ppm" "$score_band")"
[ "${n:-0}" -gt 60 ] || fail "no white score text at the top left: $n white pixels in ($score_band)"
[ "$x0" -le 2 ] && [ "$y0" -le 8 ] && [ $((x1 - x0)) -ge 55 ] ||
    fail "the score text is not where the game writes it: white box ($x0,$y0)-($x1,$y1)"
echo "score text: $n white pixels in ($x0,$y0)-($x1,$y1)"

# With the bar at the right wall the ball falls on the left: the score panel appears.
over=0
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
    capture "$work/over.ppm"
    shows "$work/over.ppm" score.png $panel 14000 && { over=1; break; }
    sleep 0.2
done
[ "$over" = 1 ] || fail "no score panel at ($panel) within 30 s: $(match "$work/over.ppm" score.png $panel)"
# The frame in which the ball falls still has the top-left score (drawn before the fall is
# found) under the panel; the frames after it do not. The game stays over until Space: take
# fresh captures, for 3 s at most, until one shows the panel without the top-left score.
deadline=$((SECONDS + 3))
while [ $SECONDS -lt $deadline ]; do
    read -r top _ <<< "$(white "$work/over.ppm" "$score_band")"
    [ "${top:-0}" -lt 30 ] && shows "$work/over.ppm" score.png $panel 14000 && break
    sleep 0.2
    capture "$work/over.ppm"
done
# The final score shows in white through the panel's window, from where it is drawn.
shows "$work/over.ppm" score.png $panel 14000 || fail "the score panel went away: $(match "$work/over.ppm" score.png $panel)"
read -r n x0 y0 x1 y1 <<< "$(white "$work/over.ppm" "$panel_window")"
[ "${n:-0}" -gt 60 ] || fail "no white final score in the panel's window: $n white pixels in ($panel_window)"
[ "$x0" -ge $score_at_x ] && [ "$y0" -ge $score_at_y ] && [ $((y1 - y0)) -ge 20 ] && [ $((x1 - x0)) -ge 10 ] ||
    fail "the final score is not a 40-pixel text from ($score_at_x, $score_at_y): white box ($x0,$y0)-($x1,$y1)"
read -r top _ <<< "$(white "$work/over.ppm" "$score_band")"
# (A star turning there may add its few light pixels.)
[ "$top" -lt 30 ] || fail "the top-left score is still drawn after the game ended: $top white pixels"
echo "game over: the panel is shown, the final score in white at ($x0,$y0)-($x1,$y1) inside its window"
echo "1 passed, 0 failed"
