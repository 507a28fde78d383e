# Shared by the start-CPU scripts (sourced): a home of their own ($home) and a private display,
# both gone on exit with the process measured ($pid), and waiting until that process is idle.
# The caller defines ticks(), its process's CPU time in clock ticks.

home=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

# Xvfb and openbox of our own unless DISPLAY is set.
startPrivateDisplay() {
    [ -z "${DISPLAY:-}" ] || return 0
    display=:$((200 + $$ % 500))
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$display
    sleep 1
    openbox >/dev/null 2>&1 &
    sleep 0.5
}

# Returns once ticks() has not moved for a second; $last holds the ticks then.
waitIdle() {
    last=-1
    still=0
    while [ "$still" -lt 10 ]; do
        sleep 0.1
        now=$(ticks)
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last=$now
    done
}

# Clock ticks as seconds, two decimals.
seconds() {
    echo "$1 $(getconf CLK_TCK)" | awk '{printf "%.2f", $1 / $2}'
}
