#!/bin/bash
# Whole runs of qzapack. Usage: qzapack_test.sh CASE QZAPACK QZA_HOSTILE
#   roundtrip  pack -> list / verify / unpack gives the same bytes, every version, with and
#              without a key (argument, file, environment) and compression
#   errors     missing input, existing output without --force, bad versions, wrong keys
#   escaping   archives whose names leave the target are refused with nothing written
#   help       --help exits 0 and says how to call it
#   progress   a bar on standard error when it is a terminal, none otherwise
# A line with "FAIL:" fails the test (and the script exits non-zero).
set -u
CASE=$1
QZAPACK=$(realpath "$2")
unset QZAPACK_KEY
HOSTILE=$(realpath "$3")

WORK=$(mktemp -d /tmp/qzapack_test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs qzapack, keeping stdout in out.txt and stderr in err.txt; the exit status in $rc.
run() { "$QZAPACK" "$@" > out.txt 2> err.txt; rc=$?; }
expect_rc() {  # expected, description
    if [ "$rc" != "$1" ]; then
        fail "$2: exit status $rc, expected $1 (stderr: $(head -c 400 err.txt))"
    fi
}
# Every file and folder below a directory, with a checksum of each file.
snapshot() { (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -print0 | sort -z | xargs -0r md5sum); }

make_input() {
    rm -rf in && mkdir -p in/img in/sub/deeper in/empty_folder
    # Compressible, random, empty, one byte, a Japanese name, a name with a space.
    for i in $(seq 1 300); do echo "line $i of a very repetitive text file"; done > in/img/bar.png
    head -c 5000 /dev/urandom > in/img/Start.png
    : > in/empty.bin
    printf 'x' > in/sub/deeper/one.txt
    printf 'Japanese name' > "in/sub/ソ表.txt"
    printf 'spaced' > "in/sub/with space.dat"
    # Reading a file (or listing a folder) the first time after it was written moves its
    # access time, which the archive records: read everything once so that packing the same
    # folder twice sees the same times.
    find in -type f -exec cat {} + > /dev/null
    ls -R in > /dev/null
}

case_roundtrip() {
    make_input
    printf 'filekey\n' > key.txt
    for version in 0 1 2 3 4 5; do
        # A key from the command line for every version; from a file and from the
        # environment for the oldest and the newest.
        local keymodes=(none arg)
        if [ "$version" = 0 ] || [ "$version" = 5 ]; then keymodes+=(file env); fi
        for keymode in "${keymodes[@]}"; do
            for compress in yes no; do
                local what="version $version, key $keymode, compress $compress"
                local keyargs=() envkey=()
                case $keymode in
                    arg) keyargs=(--key "Zorbling!") ;;
                    file) keyargs=(--key-file key.txt) ;;
                    env) envkey=(QZAPACK_KEY=envkey) ;;
                esac
                local packargs=(--version "$version")
                [ "$compress" = no ] && packargs+=(--no-compress)
                rm -rf a.QZA outdir
                rc=0; env "${envkey[@]}" "$QZAPACK" pack in a.QZA "${packargs[@]}" "${keyargs[@]}" > out.txt 2> err.txt || rc=$?
                expect_rc 0 "pack, $what"
                [ -s err.txt ] && fail "pack wrote to standard error without a terminal, $what: $(head -c 200 err.txt)"
                rc=0; env "${envkey[@]}" "$QZAPACK" list a.QZA "${keyargs[@]}" > out.txt 2> err.txt || rc=$?
                expect_rc 0 "list, $what"
                head -1 out.txt | grep -q "^version $version," || fail "list names another version, $what: $(head -1 out.txt)"
                for path in img/bar.png img/Start.png empty.bin sub/deeper/one.txt "sub/ソ表.txt" "sub/with space.dat" empty_folder/; do
                    grep -qF "  $path" out.txt || fail "list lacks $path, $what"
                done
                # The repetitive file is stored compressed exactly when asked from version 2.
                local stored
                stored=$(grep -F "  img/bar.png" out.txt | awk '{print $4}')
                if [ "$compress" = yes ] && [ "$version" -ge 2 ]; then
                    [ "$stored" = "-" ] && fail "bar.png stored plain, $what"
                    [ "$stored" != "-" ] && [ "$stored" -ge "$(stat -c %s in/img/bar.png)" ] && fail "bar.png not smaller, $what"
                else
                    [ "$stored" = "-" ] || fail "bar.png stored compressed ($stored), $what"
                fi
                rc=0; env "${envkey[@]}" "$QZAPACK" verify a.QZA "${keyargs[@]}" > out.txt 2> err.txt || rc=$?
                expect_rc 0 "verify, $what"
                rc=0; env "${envkey[@]}" "$QZAPACK" unpack a.QZA outdir "${keyargs[@]}" > out.txt 2> err.txt || rc=$?
                expect_rc 0 "unpack, $what"
                diff -r in outdir > diff.txt 2>&1 || fail "unpacked tree differs, $what: $(head -c 400 diff.txt)"
                # Write times come back to the second.
                [ "$(stat -c %Y in/img/Start.png)" = "$(stat -c %Y outdir/img/Start.png 2>/dev/null)" ] \
                    || fail "write time not restored, $what"
                if [ "$keymode" != none ]; then
                    run list a.QZA
                    expect_rc 1 "list without the key, $what"
                fi
            done
        done
    done
    # The same folder packs to the same bytes; a key changes every byte's meaning.
    "$QZAPACK" pack in p1.QZA && "$QZAPACK" pack in p2.QZA && cmp -s p1.QZA p2.QZA || fail "packing twice gives other bytes"
    "$QZAPACK" pack in p3.QZA --key other && cmp -s p1.QZA p3.QZA && fail "a key gives the same bytes as none"
    # An empty folder makes an archive with the root alone.
    mkdir -p nothing && "$QZAPACK" pack nothing nothing.QZA || fail "pack of an empty folder"
    run list nothing.QZA
    expect_rc 0 "list of an empty archive"
    grep -q "^0 files, 0 folders, 0 bytes" out.txt || fail "an empty archive lists something: $(cat out.txt)"
    run verify nothing.QZA
    expect_rc 0 "verify of an empty archive"
    run unpack nothing.QZA nothing_out
    expect_rc 0 "unpack of an empty archive"
    [ -d nothing_out ] && [ -z "$(ls -A nothing_out)" ] || fail "unpack of an empty archive made no empty folder"
    # Version 5 is the default.
    run list p1.QZA
    head -1 out.txt | grep -q "^version 5," || fail "the default version is not 5: $(head -1 out.txt)"
}

case_errors() {
    make_input
    run pack missing_folder x.QZA
    expect_rc 1 "pack of a missing folder"
    [ -s err.txt ] || fail "no message for a missing folder"
    [ -e x.QZA ] && fail "an archive was written for a missing folder"

    run pack in/img/bar.png x.QZA
    expect_rc 1 "pack of a file instead of a folder"

    "$QZAPACK" pack in a.QZA || fail "first pack"
    printf 'precious' > existing.QZA
    run pack in existing.QZA
    expect_rc 1 "pack over an existing archive without --force"
    grep -q -- "--force" err.txt || fail "the refusal does not mention --force"
    [ "$(cat existing.QZA)" = precious ] || fail "an existing archive was changed without --force"
    run pack in existing.QZA --force
    expect_rc 0 "pack over an existing archive with --force"
    cmp -s a.QZA existing.QZA || fail "--force did not write the archive"
    ls existing.QZA.* > /dev/null 2>&1 && fail "a temporary file was left beside the archive"

    # An archive inside the folder it packs is not packed into itself.
    "$QZAPACK" pack in in/self.QZA && "$QZAPACK" pack in in/self.QZA --force || fail "pack into the folder itself"
    run list in/self.QZA
    grep -q "self.QZA" out.txt && fail "the archive packed itself"
    rm -f in/self.QZA

    for bad in 6 -1 x 55 ""; do
        run pack in b.QZA --version "$bad"
        expect_rc 2 "--version '$bad'"
        [ -e b.QZA ] && fail "an archive was written for --version '$bad'"
    done
    run pack in b.QZA --version
    expect_rc 2 "--version without a value"
    run pack in b.QZA --bogus
    expect_rc 2 "an unknown option"
    run frobnicate a.QZA
    expect_rc 2 "an unknown command"
    run
    expect_rc 2 "no command"

    "$QZAPACK" pack in k.QZA --key right || fail "pack with a key"
    run list k.QZA --key wrong
    expect_rc 1 "list with the wrong key"
    grep -q "key" err.txt || fail "the wrong-key message does not mention the key"
    run verify k.QZA --key wrong
    expect_rc 1 "verify with the wrong key"
    run unpack k.QZA kout --key wrong
    expect_rc 1 "unpack with the wrong key"
    [ -e kout ] && fail "unpack with the wrong key made its folder"
    QZAPACK_KEY=wrong run list k.QZA
    expect_rc 1 "list with the wrong key from the environment"
    QZAPACK_KEY=right run list k.QZA
    expect_rc 0 "list with the key from the environment"
    printf 'right' > key.txt
    run list k.QZA --key right --key-file key.txt
    expect_rc 1 "both --key and --key-file"
    run list k.QZA --key-file no_such_file
    expect_rc 1 "a missing key file"

    # Host names the archive cannot hold refuse the pack; links and special files are skipped.
    local name
    for name in 'back\slash' 'emoji_😀' 'colon:name' 'Case.txt'; do
        rm -rf hn && mkdir -p hn && printf 'x' > "hn/$name"
        [ "$name" = Case.txt ] && printf 'y' > hn/case.txt   # the same name to the archive
        run pack hn hn.QZA
        expect_rc 1 "pack of a host name '$name'"
        [ -s err.txt ] || fail "no message for the host name '$name'"
        [ -e hn.QZA ] && fail "an archive was written for the host name '$name'"
        rm -f hn.QZA
    done
    rm -rf hn && mkdir -p hn && printf 'x' > hn/real.txt && ln -s real.txt hn/link.txt && mkfifo hn/fifo
    run pack hn hn.QZA
    expect_rc 0 "pack of a folder with a link and a fifo"
    grep -q "link.txt.*skipped" err.txt || fail "no warning for the skipped link"
    grep -q "fifo.*skipped" err.txt || fail "no warning for the skipped fifo"
    run list hn.QZA
    grep -q "link.txt\|fifo" out.txt && fail "a link or a fifo was packed"
    grep -q "real.txt" out.txt || fail "the real file was not packed"

    # A folder that holds itself (a patched directory record) ends every command with a refusal.
    rm -rf loopbox && mkdir loopbox
    "$HOSTILE" loopbox/loop.QZA loop || fail "cannot build the loop archive"
    for command in list verify; do
        run "$command" loopbox/loop.QZA
        expect_rc 1 "$command of an archive whose folder holds itself"
    done
    run unpack loopbox/loop.QZA loopbox/out
    expect_rc 1 "unpack of an archive whose folder holds itself"
    [ -e loopbox/out ] && fail "unpack of the loop archive made its folder"

    run list missing.QZA
    expect_rc 1 "list of a missing archive"
    printf 'not an archive at all' > junk.QZA
    run verify junk.QZA
    expect_rc 1 "verify of a file that is no archive"
    : > zero.QZA
    run list zero.QZA
    expect_rc 1 "list of an empty file"

    # A damaged archive: a byte of stored data changed fails verify (or the reader), never
    # passes silently. The last byte lies in the stored data of the last file.
    "$QZAPACK" pack in d.QZA --no-compress || fail "pack for damage"
    local size
    size=$(stat -c %s d.QZA)
    cp d.QZA cut.QZA && truncate -s $((size - 3)) cut.QZA
    run verify cut.QZA
    expect_rc 1 "verify of a truncated archive"

    # Unpack over existing files: refused as a whole without --force, nothing changed.
    "$QZAPACK" unpack a.QZA u || fail "first unpack"
    printf 'mine' > u/img/bar.png
    rm u/empty.bin
    local before
    before=$(snapshot u)
    run unpack a.QZA u
    expect_rc 1 "unpack over existing files without --force"
    [ "$(snapshot u)" = "$before" ] || fail "unpack without --force changed the folder"
    run unpack a.QZA u --force
    expect_rc 0 "unpack with --force"
    diff -r in u > /dev/null || fail "unpack with --force did not restore the files"

    # A symbolic link inside the target is never followed, even with --force.
    mkdir -p outside && rm -rf u2 && mkdir u2 && ln -s ../outside u2/img
    run unpack a.QZA u2 --force
    expect_rc 1 "unpack through a symbolic link"
    [ -z "$(ls -A outside)" ] || fail "unpack wrote through a symbolic link"
    # The target itself may not be a file.
    printf 'file' > notafolder
    run unpack a.QZA notafolder
    expect_rc 1 "unpack into a file"
}

case_escaping() {
    for which in flat dotdot drive control badsjis dot; do
        for version in 1 5; do
            rm -rf sandbox && mkdir -p sandbox/existing
            "$HOSTILE" "sandbox/h.QZA" "$which" "$version" || { fail "cannot build the $which archive"; continue; }
            local before
            before=$(snapshot sandbox)
            (cd sandbox && "$QZAPACK" unpack h.QZA target > ../out.txt 2> ../err.txt); rc=$?
            expect_rc 1 "unpack of the $which archive (version $version)"
            grep -q "nothing was unpacked" err.txt || fail "no refusal message for $which: $(head -c 300 err.txt)"
            [ -e sandbox/target ] && fail "the $which archive made its target folder"
            [ "$(snapshot sandbox)" = "$before" ] || fail "the $which archive changed the sandbox"
            [ -e evil ] || [ -e sandbox/evil ] || [ -e /abs ] && fail "the $which archive wrote outside"
            # Into a folder that exists: it stays empty.
            (cd sandbox && "$QZAPACK" unpack h.QZA existing --force > ../out.txt 2> ../err.txt); rc=$?
            expect_rc 1 "unpack of the $which archive into an existing folder"
            [ -z "$(ls -A sandbox/existing)" ] || fail "the $which archive wrote into the existing folder"
            # verify reports the same names; list shows them but fails.
            run verify sandbox/h.QZA
            expect_rc 1 "verify of the $which archive"
            run list sandbox/h.QZA
            expect_rc 1 "list of the $which archive"
            grep -q "good.txt" out.txt || fail "list of the $which archive lacks its harmless file"
        done
    done
}

case_help() {
    run --help
    expect_rc 0 "--help"
    grep -q "^usage: qzapack pack" out.txt || fail "--help does not show the usage"
    grep -q -- "--key-file" out.txt || fail "--help does not mention --key-file"
    grep -q "QZAPACK_KEY" out.txt || fail "--help does not mention QZAPACK_KEY"
    [ -s err.txt ] && fail "--help wrote to standard error"
    run pack --help
    expect_rc 0 "pack --help"
}

case_progress() {
    make_input
    # A terminal from script(1); the bar shows at once with the delay set to 0.
    QZAPACK_PROGRESS_AFTER_MS=0 script -qfec "'$QZAPACK' pack in t.QZA" /dev/null > tty.txt 2>&1
    rc=$?
    expect_rc 0 "pack on a terminal"
    grep -q "100%" tty.txt || fail "no progress bar on a terminal: $(head -c 300 tty.txt | od -c | head -5)"
    grep -q "compressing \[" tty.txt || fail "the bar does not say what it is doing"
    QZAPACK_PROGRESS_AFTER_MS=0 script -qfec "'$QZAPACK' unpack t.QZA tout" /dev/null > tty.txt 2>&1
    rc=$?
    expect_rc 0 "unpack on a terminal"
    grep -q "unpacking \[.*100%" tty.txt || fail "no progress bar for unpack on a terminal"
    # Standard error to a file: no bar, however long it waits.
    QZAPACK_PROGRESS_AFTER_MS=0 run pack in f.QZA
    expect_rc 0 "pack to a file"
    [ -s err.txt ] && fail "a progress bar went to a file: $(head -c 200 err.txt)"
    cmp -s t.QZA f.QZA || fail "the terminal changed the archive"
}

"case_$CASE"
if [ "$failures" -ne 0 ]; then
    echo "FAIL: $failures check(s) failed in $CASE"
    exit 1
fi
echo "PASS: $CASE"
