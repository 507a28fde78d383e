#!/bin/sh
# A later start's CPU until idle of this program and of CopyQ, in rounds alternating in the same
# minutes on the same CPUs and display: this program alone, CopyQ alone, this program with the
# drawer opened at once, CopyQ with its window shown at once. The data of both is kept in DIR
# (filled by the first round, reused by later runs with the same history). On a shared machine
# the cost of touching fresh memory moves tenfold with the load, and CopyQ pays it for its whole
# history at each start: only figures from the same minutes compare.
#   bench/start-cpu-beside-copyq.sh HISTORY.json CPUS ROUNDS DIR [PROGRAM]
# e.g. bench/start-cpu-beside-copyq.sh /tmp/history.json 0,1 3 /tmp/start-cpu
set -eu
history=${1:?usage: $0 HISTORY.json CPUS ROUNDS DIR [PROGRAM]}
cpus=${2:?CPUS}
rounds=${3:?ROUNDS}
dir=${4:?DIR}
program=${5:-$(dirname "$0")/../build/bin/stashwell}
bench=$(dirname "$0")
home=$dir/display
. "$bench/idle-cpu.sh"
startPrivateDisplay
round=1
while [ "$round" -le "$rounds" ]; do
    echo "round=$round ours_alone $("$bench/start-cpu-until-idle.sh" --home "$dir/ours" \
        "$history" "$cpus" "$program")"
    echo "round=$round copyq_alone $("$bench/copyq-start-cpu-until-idle.sh" --home "$dir/copyq" \
        "$history" "$cpus")"
    echo "round=$round ours_drawer $("$bench/start-cpu-until-idle.sh" --drawer --home "$dir/ours" \
        "$history" "$cpus" "$program")"
    echo "round=$round copyq_shown $("$bench/copyq-start-cpu-until-idle.sh" --shown \
        --home "$dir/copyq" "$history" "$cpus")"
    round=$((round + 1))
done
