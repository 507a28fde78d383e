#!/bin/sh
# The same measure as start-cpu-until-idle.sh, for CopyQ where it is installed (Debian's copyq):
# the texts of a history.json put into a CopyQ tab of its own home, oldest first, with its
# clipboard watching on (its default, and what a user runs), then the CPU of one later start of
# its server until it is idle (no CPU for a second) and over its first 30 s, counted as
# idle-cpu.sh counts every program (its clipboard monitor and script processes with it), after one
# start left unmeasured. Alone;
# with --shown its window is shown as soon as it answers (start-cpu-until-idle.sh's --drawer);
# with --counted it is asked for its item count at once. Every start finds the data in the page
# cache. With --home DIR the filled home is kept in DIR and reused by later runs, which then only
# measure (filling takes minutes): rounds alternating with this program's in the same minutes.
#   bench/copyq-start-cpu-until-idle.sh [--shown|--counted] [--home DIR] HISTORY.json [CPUS]
# e.g., beside this program on the same texts and the same two cores:
#   bench/start-cpu-until-idle.sh /tmp/history.json 0,1
#   bench/copyq-start-cpu-until-idle.sh /tmp/history.json 0,1
# CopyQ reads its whole tab into new memory at each start (RSS about the size of the texts), so
# its figure moves with what touching fresh memory costs on the machine at the time: the line
# printed ends with that cost (touch_us_page, see idle-cpu.sh).
set -eu
mode=alone
home=""
while :; do
    case "${1:-}" in
    --shown) mode=shown ;;
    --counted) mode=counted ;;
    --home)
        home=$2
        shift
        ;;
    *) break ;;
    esac
    shift
done
history=${1:?usage: $0 [--shown|--counted] [--home DIR] HISTORY.json [CPUS]}
cpus=${2:-0-$(($(nproc) - 1))}
command -v copyq >/dev/null || { echo "copyq is not installed" >&2; exit 1; }
. "$(dirname "$0")/idle-cpu.sh"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/runtime" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
startPrivateDisplay
# The server itself, in the foreground (`--start-server` only launches it); its helper
# processes are its children.
launch() {
    taskset -c "$cpus" copyq -s "" >/dev/null 2>&1 &
    pid=$!
    launched=$(date +%s.%N)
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
stop() {
    copyq exit >/dev/null 2>&1 || true
    wait "$pid" 2>/dev/null || true
    pid=""
}
# Which history filled the home: a kept home is reused only for the same file.
filledFrom="$history $(stat -c '%s %Y' "$history")"
if [ ! -f "$home/filled" ] || [ "$(cat "$home/filled")" != "$filledFrom" ]; then
    rm -rf "$home/config" "$home/data" "$home/cache" "$home/texts" "$home/filled"
    mkdir -p "$home/texts"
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
    # Filled once, not measured, with room for every text; its clipboard watching stays on, as
    # a user has it (nothing is copied on the private display meanwhile).
    server
    copyq config check_clipboard true >/dev/null
    copyq config maxitems "$count" >/dev/null
    # A hundred texts a call: one add() each takes minutes. add() puts each of its texts on top
    # in turn, so a batch goes oldest first and its newest ends on top, as the newest of all at
    # last.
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
    # The newest text on top and the oldest at the bottom, as in the history; text only, as a
    # text copied from another program is kept.
    newest=$(copyq read 0 | sha1sum)
    oldest=$(copyq read $((count - 1)) | sha1sum)
    formats=$(copyq read '?' 0)
    stop
    [ "$stored" = "$count" ] || { echo "copyq holds $stored of $count texts" >&2; exit 1; }
    top=$(printf '%06d' $((count - 1)))
    [ "$newest" = "$(sha1sum <"$home/texts/$top.txt")" ] &&
        [ "$oldest" = "$(sha1sum <"$home/texts/000000.txt")" ] ||
        { echo "copyq holds the texts in another order" >&2; exit 1; }
    [ "$formats" = "text/plain" ] || { echo "copyq holds the texts as $formats" >&2; exit 1; }
    rm -rf "$home/texts"
    # Unmeasured: the first start after the texts were added.
    server
    stop
    echo "$filledFrom" >"$home/filled"
fi
# In the page cache, as for a user who started it earlier today.
cat "$home"/data/copyq/* "$home"/config/copyq/* >/dev/null 2>&1 || true
tab=$(ls -l --time-style=+%s.%N "$home"/config/copyq/copyq_tab_*.dat)
case "$mode" in
alone)
    launch
    sleep 0.5
    ;;
shown)
    launch
    untilAnswered show
    ;;
counted) server ;;
esac
waitIdle
cpu=$last
faults=$(pageFaults)
rss=$(awk '/VmRSS/ {printf "%d", $2 / 1024}' "/proc/$pid/status")
waitWindow
window=$last
items=$(copyq count)
stop
# A later start that rewrote its tab would cost a user that write every day: say so.
[ "$tab" = "$(ls -l --time-style=+%s.%N "$home"/config/copyq/copyq_tab_*.dat)" ] || rewritten=" tab_rewritten=1"
echo "copyq_${mode}_cpu_s=$(seconds "$cpu") copyq_${mode}_cpu_30s_s=$(seconds "$window")" \
    "items=$items rss_mib=$rss faults=$faults${rewritten:-}" \
    "touch_us_page=$(touchMicroseconds "$cpus")"
