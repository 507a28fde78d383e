# Shared by the start-CPU scripts (sourced): a home of their own ($home) and a private display,
# both gone on exit with the process measured ($pid), waiting until that process is idle, and
# its CPU counted the same way for every program measured.
# A caller that sets $home to a folder of its own before sourcing keeps it (--home DIR: the data
# an earlier run left there is reused, so that rounds can alternate without filling it again).

if [ -n "${home:-}" ]; then
    keepHome=1
    mkdir -p "$home"
    home=$(cd "$home" && pwd)
else
    keepHome=0
    home=$(mktemp -d)
fi
xvfb=""
openbox=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    [ -n "$openbox" ] && kill "$openbox" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ "$keepHome" = 1 ] || rm -rf "$home"
}
trap cleanup EXIT

# Xvfb and openbox of our own unless DISPLAY is set. Xvfb picks a free display number itself
# (-displayfd): a number made up here was once another session's display, and the program
# measured then ran on that one.
startPrivateDisplay() {
    [ -z "${DISPLAY:-}" ] || return 0
    numberFile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    xvfb=$!
    tries=0
    while [ ! -s "$numberFile" ] && [ "$tries" -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    [ -s "$numberFile" ] || { echo "Xvfb did not start" >&2; exit 1; }
    number=$(head -n 1 "$numberFile")
    rm -f "$numberFile"
    export DISPLAY=":$number"
    openbox >/dev/null 2>&1 &
    openbox=$!
    sleep 0.5
}

# The CPU of the process measured in clock ticks: its user and system time, with that of the
# children it waited for (cutime and cstime) and of those still running, so that a program which
# does part of its work in helper processes (CopyQ's clipboard monitor and its scripts) is
# counted whole, and every program by the same rule.
ticks() {
    {
        sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13 + $14 + $15}'
        for child in $(pgrep -P "$pid"); do
            sed 's/.*) //' "/proc/$child/stat" 2>/dev/null | awk '{print $12 + $13 + $14 + $15}'
        done
    } | awk '{sum += $1} END {print sum}'
}

# The pages the process measured and its children touched for the first time (minor faults,
# minflt and cminflt), counted as ticks() counts CPU: with touchMicroseconds, how much of the CPU
# was the price of new memory.
pageFaults() {
    {
        sed 's/.*) //' "/proc/$pid/stat" | awk '{print $8 + $9}'
        for child in $(pgrep -P "$pid"); do
            sed 's/.*) //' "/proc/$child/stat" 2>/dev/null | awk '{print $8 + $9}'
        done
    } | awk '{sum += $1} END {print sum}'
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

# Waits until the process measured has run for WINDOW seconds (30 unless given), counted from
# $launched (date +%s.%N when it was started); $last holds its ticks then. Work a program defers
# past its first second of quiet (a check of its store 20 s after the load, a tab saved later)
# is part of what every later start costs a user, and the idle rule alone would miss it.
waitWindow() {
    window=${1:-30}
    left=$(echo "$launched ${window} $(date +%s.%N)" | awk '{t = $1 + $2 - $3; print (t > 0 ? t : 0)}')
    sleep "$left"
    last=$(ticks)
}

# Clock ticks as seconds, two decimals.
seconds() {
    echo "$1 $(getconf CLK_TCK)" | awk '{printf "%.2f", $1 / $2}'
}

# Microseconds of CPU to touch one fresh 4 KiB page (256 MiB of new memory) on the CPUs given,
# now. On a shared virtual machine this moves tenfold with the host's load, and a program that
# reads its whole history into new memory at each start pays it per page: print it beside every
# figure, and compare programs only in the same minutes.
touchMicroseconds() {
    taskset -c "$1" python3 -c '
import mmap, resource
size = 256 << 20
before = resource.getrusage(resource.RUSAGE_SELF)
memory = mmap.mmap(-1, size)
for offset in range(0, size, 4096):
    memory[offset] = 1
after = resource.getrusage(resource.RUSAGE_SELF)
cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
print("%.1f" % (cpu * 1e6 / (size // 4096)))'
}
