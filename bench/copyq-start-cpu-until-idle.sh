#!/bin/sh
# The same measure as start-cpu-until-idle.sh, for CopyQ where it is installed (Debian's copyq):
# the texts of a history.json put into a CopyQ tab of its own home, then the CPU of later starts
# of its server until it is idle (no CPU for a second), after one start left unmeasured, with its
# clipboard watching on (its default, and what a user runs). Three
# starts: alone; with its window shown as soon as it answers (start-cpu-until-idle.sh's
# --drawer); and asked for its item count at once, in case it leaves a tab unread until
# something asks for it (the whole history read). Every start finds the data in the page cache.
#   bench/copyq-start-cpu-until-idle.sh HISTORY.json [CPUS]
# e.g., beside this program on the same texts and the same two cores:
#   bench/start-cpu-until-idle.sh /tmp/history.json 0,1
#   bench/copyq-start-cpu-until-idle.sh /tmp/history.json 0,1
set -eu
history=${1:?usage: $0 HISTORY.json [CPUS]}
cpus=${2:-0-$(($(nproc) - 1))}
command -v copyq >/dev/null || { echo "copyq is not installed" >&2; exit 1; }
. "$(dirname "$0")/idle-cpu.sh"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/runtime" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR" "$home/texts"
chmod 700 "$XDG_RUNTIME_DIR"
startPrivateDisplay
# One file per text, oldest first, so that the newest end on top.
count=$(python3 - "$history" "$home/texts" <<'EOF'
import json, sys
items = [i for i in json.load(open(sys.argv[1], encoding="utf-8")) if isinstance(i.get("content"), str)]
for n, item in enumerate(reversed(items)):
    with open(f"{sys.argv[2]}/{n:06d}.txt", "w", encoding="utf-8") as f:
        f.write(item["content"])
print(len(items))
EOF
)
# The server itself, in the foreground (`--start-server` only launches it); its helper
# processes are its children.
launch() {
    taskset -c "$cpus" copyq -s "" >/dev/null 2>&1 &
    pid=$!
}
# Runs a copyq command every 0.1 s until it succeeds; after 10 s, says so and exits.
untilAnswered() {
    tries=0
    until copyq "$@" >/dev/null 2>&1; do
        sleep 0.1
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "copyq did not answer: $*" >&2; exit 1; }
    done
}
server() {
    launch
    untilAnswered count
}
ticks() {
    # The server's user and system time with its children's, those it waited for (cutime and
    # cstime) and those still running.
    {
        sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13 + $14 + $15}'
        for child in $(pgrep -P "$pid"); do
            sed 's/.*) //' "/proc/$child/stat" 2>/dev/null | awk '{print $12 + $13}'
        done
    } | awk '{sum += $1} END {print sum}'
}
stop() {
    copyq exit >/dev/null 2>&1 || true
    wait "$pid" 2>/dev/null || true
    pid=""
}
# Filled once, not measured, with room for every text; its clipboard watching stays on, as a
# user has it (nothing is copied on the private display meanwhile).
server
copyq config check_clipboard true >/dev/null
copyq config maxitems "$count" >/dev/null
# A hundred texts a call: one add() each takes minutes. add() puts each of its texts on top in
# turn, so a batch goes oldest first and its newest ends on top, as the newest of all at last.
copyq eval "
    for (var n = 0; n < $count; n += 100) {
        var batch = [];
        for (var k = n; k < Math.min(n + 100, $count); ++k) {
            var f = new File('$home/texts/' + ('00000' + k).slice(-6) + '.txt');
            f.openReadOnly();
            batch.push(str(f.readAll()));
            f.close();
        }
        add.apply(this, batch);
    }" >/dev/null
stored=$(copyq count)
# The newest text on top and the oldest at the bottom, as in the history.
newest=$(copyq read 0 | sha1sum)
oldest=$(copyq read $((count - 1)) | sha1sum)
stop
[ "$stored" = "$count" ] || { echo "copyq holds $stored of $count texts" >&2; exit 1; }
top=$(printf '%06d' $((count - 1)))
[ "$newest" = "$(sha1sum <"$home/texts/$top.txt")" ] &&
    [ "$oldest" = "$(sha1sum <"$home/texts/000000.txt")" ] ||
    { echo "copyq holds the texts in another order" >&2; exit 1; }
cat "$home"/data/copyq/* "$home"/config/copyq/* >/dev/null 2>&1 || true

# Unmeasured: the first start after the texts were added.
server
stop
# Its start alone, until idle.
launch
sleep 0.5
waitIdle
alone=$last
stop
# Its window shown as soon as it answers.
launch
untilAnswered show
waitIdle
shown=$last
stop
# Asked for its item count as soon as it answers.
server
waitIdle
echo "copyq_start_cpu_s=$(seconds "$alone") copyq_shown_cpu_s=$(seconds "$shown")" \
    "copyq_counted_cpu_s=$(seconds "$last") items=$(copyq count)"
