#!/bin/sh
# The CPU a start costs until the program is idle: the program (build/bin/stashwell by default)
# started with the given history.json in a home of its own, on a private Xvfb unless DISPLAY is
# set, on the given CPUs (all by default); its user and system time (every thread, both starts
# when it starts itself again for a large history) once it has used no CPU for a second. With
# --drawer the history shortcut is pressed once the program is up (after 0.3 s), so the drawer
# is open while the history loads. The start measured is the second with that history (the
# first stores its long texts); --first measures the first instead. With --home DIR the data
# folder is kept in DIR and reused by later runs with the same history, which then measure a
# later start at once (rounds alternating with CopyQ's, copyq-start-cpu-until-idle.sh, in the
# same minutes). The CPU is counted as idle-cpu.sh counts every program, children included, until
# idle (cpu_s) and over the first 30 s (cpu_30s_s, deferred work too); the line printed ends with
# the machine's cost of touching fresh memory then (touch_us_page).
#   bench/start-cpu-until-idle.sh [--drawer] [--first] [--home DIR] HISTORY.json [CPUS] [PROGRAM]
# e.g. bench/start-cpu-until-idle.sh /tmp/history.json 0,1
# A large history: STASHWELL_BENCH_LARGE=1 STASHWELL_BENCH_LARGE_COPY=/tmp/history.json
# build/bin/bench_historylarge --benchmark_filter=BM_LargeLoad (STASHWELL_BENCH_LARGE_TEXT=mixed
# for texts with letters beyond ASCII).
set -eu
drawer=0
first=0
home=""
while :; do
    case "${1:-}" in
    --drawer) drawer=1 ;;
    --first) first=1 ;;
    --home)
        home=$2
        shift
        ;;
    *) break ;;
    esac
    shift
done
history=${1:?usage: $0 [--drawer] [--first] [--home DIR] HISTORY.json [CPUS] [PROGRAM]}
cpus=${2:-0-$(($(nproc) - 1))}
program=${3:-$(dirname "$0")/../build/bin/stashwell}
. "$(dirname "$0")/idle-cpu.sh"
mkdir -p "$home/runtime" "$home/config/Stashwell" "$home/data/Stashwell"
chmod 700 "$home/runtime"
echo '{"Stashwell.hasSeenWelcome": true, "Stashwell.hasSeededTutorial": true}' \
    >"$home/config/Stashwell/defaults.json"
# Which history filled the home: a kept home is reused only for the same file, and only for a
# later start.
filledFrom="$history $(stat -c '%s %Y' "$history")"
if [ "$first" = 1 ] || [ ! -f "$home/filled" ] || [ "$(cat "$home/filled")" != "$filledFrom" ]; then
    rm -rf "$home/data/Stashwell" "$home/filled"
    mkdir -p "$home/data/Stashwell"
    cp "$history" "$home/data/Stashwell/history.json"
    fresh=1
else
    fresh=0
fi
# In the page cache, as for a user who started the program earlier today.
find "$home/data/Stashwell" -type f -exec cat {} + >/dev/null
startPrivateDisplay
start() {
    XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime \
        QT_QPA_PLATFORM=xcb taskset -c "$cpus" "$program" >/dev/null 2>&1 &
    pid=$!
    launched=$(date +%s.%N)
}
# The first start with a history stores its long texts once; the start measured is a later one,
# as users have every day (--first measures that first one instead).
if [ "$first" = 0 ] && [ "$fresh" = 1 ]; then
    start
    waitIdle
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$filledFrom" >"$home/filled"
fi
start
if [ "$drawer" = 1 ]; then
    tries=0
    while [ "$tries" -lt 200 ] && [ -z "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ]; do
        xdotool key super+shift+a
        sleep 0.1
        tries=$((tries + 1))
    done
    [ "$tries" -lt 200 ] || { echo "the drawer did not open" >&2; exit 1; }
fi
waitIdle
idle=$last
rss=$(awk '/VmRSS/ {printf "%d", $2 / 1024}' "/proc/$pid/status")
faults=$(pageFaults)
waitWindow
echo "cpu_s=$(seconds "$idle") cpu_30s_s=$(seconds "$last") comm=$(cat /proc/$pid/comm)" \
    "rss_mib=$rss faults=$faults touch_us_page=$(touchMicroseconds "$cpus")"
