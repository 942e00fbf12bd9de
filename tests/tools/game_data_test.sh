#!/bin/bash
# The game's pictures from an archive: data/img/ with the six files the game loads is packed
# into data.QZA with qzapack, the folder is removed, and a program on the engine reads every
# picture back through the engine's file layer. Usage: game_data_test.sh QZAPACK PROBE
# A line with "FAIL:" fails the test.
set -u
QZAPACK=$(realpath "$1")
PROBE=$(realpath "$2")
WORK=$(mktemp -d /tmp/qza_game_data.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
NAMES=(bar.png ball.png star.png Start.png score.png pause.png)

# Bytes of our own: random for some, repetitive (so compressed from version 2) for others,
# and one large enough to take many reads.
make_data() {
    rm -rf data expected && mkdir -p data/img expected
    head -c 2000 /dev/urandom > data/img/bar.png
    head -c 150000 /dev/urandom > data/img/ball.png
    for i in $(seq 1 2000); do echo "star $i"; done > data/img/star.png
    printf 'S' > data/img/Start.png
    : > data/img/score.png
    for i in $(seq 1 500); do printf 'pause pause %d\n' "$i"; done > data/img/pause.png
    cp data/img/* expected/
}

for options in "" "--version 3" "--version 5 --no-compress" "--version 0"; do
    make_data
    rm -f data.QZA
    # shellcheck disable=SC2086
    "$QZAPACK" pack data data.QZA $options || { fail "qzapack pack data data.QZA $options"; continue; }
    rm -rf data
    [ -e data ] && fail "the folder is still there"
    "$PROBE" "$WORK/expected" "${NAMES[@]}" > probe.txt 2>&1
    rc=$?
    cat probe.txt
    [ "$rc" = 0 ] || fail "the probe ended with $rc for an archive packed with '$options'"
    [ "$(grep -c 'bytes match' probe.txt)" = $((2 * ${#NAMES[@]})) ] \
        || fail "not every picture was read both ways for '$options'"
done

if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) failed"
    exit 1
fi
echo "PASS: the game's pictures read from data.QZA"
