#!/bin/sh
# The CPU a start costs until the program is idle: the program (build/bin/stashwell by default)
# started with the given history.json in a home of its own, on a private Xvfb unless DISPLAY is
# set, on the given CPUs (all by default); its user and system time (every thread, both starts
# when it starts itself again for a large history) once it has used no CPU for a second. With
# --drawer the history shortcut is pressed once the program is up (after 0.3 s), so the drawer
# is open while the history loads. The start measured is the second with that history (the
# first stores its long texts); --first measures the first instead.
#   bench/start-cpu-until-idle.sh [--drawer] [--first] HISTORY.json [CPUS] [PROGRAM]
# e.g. bench/start-cpu-until-idle.sh /tmp/history.json 0,1
# A large history: STASHWELL_BENCH_LARGE=1 STASHWELL_BENCH_LARGE_COPY=/tmp/history.json
# build/bin/bench_historylarge --benchmark_filter=BM_LargeLoad (STASHWELL_BENCH_LARGE_TEXT=mixed
# for texts with letters beyond ASCII).
set -eu
drawer=0
first=0
while :; do
    case "${1:-}" in
    --drawer) drawer=1 ;;
    --first) first=1 ;;
    *) break ;;
    esac
    shift
done
history=${1:?usage: $0 [--drawer] [--first] HISTORY.json [CPUS] [PROGRAM]}
cpus=${2:-0-$(($(nproc) - 1))}
program=${3:-$(dirname "$0")/../build/bin/stashwell}
. "$(dirname "$0")/idle-cpu.sh"
mkdir -p "$home/runtime" "$home/config/Stashwell" "$home/data/Stashwell"
chmod 700 "$home/runtime"
echo '{"Stashwell.hasSeenWelcome": true, "Stashwell.hasSeededTutorial": true}' \
    >"$home/config/Stashwell/defaults.json"
cp "$history" "$home/data/Stashwell/history.json"
# In the page cache, as for a user who started the program earlier today.
cat "$home/data/Stashwell/history.json" >/dev/null
startPrivateDisplay
start() {
    XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime \
        QT_QPA_PLATFORM=xcb taskset -c "$cpus" "$program" >/dev/null 2>&1 &
    pid=$!
}
ticks() {
    # utime and stime, fields 14 and 15 of /proc/PID/stat (after the command's parentheses).
    sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'
}
# The first start with a history stores its long texts once; the start measured is a later one,
# as users have every day (--first measures that first one instead).
if [ "$first" = 0 ]; then
    start
    waitIdle
    kill "$pid"
    wait "$pid" 2>/dev/null || true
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
echo "cpu_s=$(seconds "$last") comm=$(cat /proc/$pid/comm)"
