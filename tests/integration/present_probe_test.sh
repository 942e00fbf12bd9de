#!/usr/bin/env bash
# Presented pictures reach a real window (run inside an X server of its own): the probe
# shows a scaled picture and a smaller one over part of it through the SDL back-end and
# reads the window's pixels back from the X server.
# Usage: present_probe_test.sh <present_probe binary>
set -u
probe="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/qzpresentprobe.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=window_common.sh
. "$here/window_common.sh"
use_leak_suppressions "$work"

QZP_BACKEND=sdl timeout 60 "$probe" >"$work/out" 2>"$work/err"
status=$?
cat "$work/out"
grep -q '^backend sdl$' "$work/out" || echo "FAIL: the probe did not run on the SDL back-end"
[ "$status" -eq 0 ] || { cat "$work/err"; fail "the probe ended with $status"; }
exit 0
