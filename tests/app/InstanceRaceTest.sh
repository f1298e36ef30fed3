#!/usr/bin/env bash
# Starts the real program several times at the same moment, each with a file of its own, in
# rounds: every round must end with one running instance that has all the files, the other
# starts having handed theirs over (exit status 0).
# Usage: InstanceRaceTest.sh PROGRAM [ROUNDS [STARTS]]
set -euo pipefail
program=$1
rounds=${2:-3}
starts=${3:-3}

tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of its own: settings, socket and recent files belong to this test alone.
mkdir -p "$tmp/bin" "$tmp/runtime" "$tmp/files"
chmod 700 "$tmp/runtime"
cp "$program" "$tmp/bin/Corla"
export XDG_RUNTIME_DIR=$tmp/runtime XDG_CONFIG_HOME=$tmp/config HOME=$tmp
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

for round in $(seq "$rounds"); do
    rm -f "$tmp/bin/Corla.ini"
    pids=()
    for i in $(seq "$starts"); do
        printf 'round %s start %s\r\n' "$round" "$i" > "$tmp/files/r$round-$i.txt"
    done
    for i in $(seq "$starts"); do
        "$tmp/bin/Corla" "$tmp/files/r$round-$i.txt" 2>"$tmp/err-$i" &
        pids+=($!)
    done
    # All but one end by themselves, after handing their file over.
    running=()
    for _ in $(seq 600); do
        running=()
        for pid in "${pids[@]}"; do
            [ -d "/proc/$pid" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] \
                && running+=("$pid")
        done
        [ ${#running[@]} -le 1 ] && break
        sleep 0.1
    done
    [ ${#running[@]} -eq 1 ] || fail "round $round: ${#running[@]} of $starts starts still run"
    instance=${running[0]}
    for pid in "${pids[@]}"; do
        [ "$pid" = "$instance" ] && continue
        status=0
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] || fail "round $round: a start that handed over ended with $status"
    done
    # The files open in the instance, seen in the recent-file list it writes at the end.
    sleep 2
    kill -TERM "$instance"
    status=0
    wait "$instance" || status=$?
    [ "$status" -eq 0 ] || fail "round $round: the instance ended with $status"
    # The list keeps the latest four: all files of a round of four or fewer.
    expected=$(( starts < 4 ? starts : 4 ))
    found=$(grep -ac "^File[0-9]*=$tmp/files/r$round-" "$tmp/bin/Corla.ini" || true)
    [ "$found" -eq "$expected" ] || fail "round $round: $found of the files are open in the instance, not $expected"
done
echo "$rounds rounds of $starts simultaneous starts: one instance each"
