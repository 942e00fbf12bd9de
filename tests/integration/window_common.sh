# Helpers for the real-window tests (sourced). They run inside an X server of their own.
fail() { echo "FAIL: $*"; exit 1; }

# Prints the id of the first window whose title is exactly $1, waiting up to 10 s.
wait_for_window() {
    local id=""
    for _ in $(seq 1 100); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits up to $2 tenths of a second for process $1 (a child of this shell) to end; sets
# exit_code to its exit code. Fails when it is still running.
wait_for_exit() {
    for _ in $(seq 1 "$2"); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            exit_code=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The frame count a probe wrote, or 0.
frames() { local n; n=$(tr -d ' \n' 2>/dev/null < "$1"); echo "${n:-0}"; }

# Waits up to 10 s until the probe has counted more than $2 frames in file $1.
wait_for_frames() {
    for _ in $(seq 1 200); do [ "$(frames "$1")" -gt "$2" ] && return 0; sleep 0.05; done
    return 1
}

# Under LeakSanitizer, ignore the host libraries' own leftovers (and keep any suppressions
# the caller gave).
use_leak_suppressions() {
    local file="$1/lsan.supp"
    cp "$(dirname "${BASH_SOURCE[0]}")/lsan.supp" "$file"
    local given
    given="$(printf '%s' "${LSAN_OPTIONS:-}" | tr ':' '\n' | sed -n 's/^suppressions=//p' | tail -1)"
    if [ -n "$given" ] && [ -r "$given" ]; then cat "$given" >> "$file"; fi
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$file"
}
