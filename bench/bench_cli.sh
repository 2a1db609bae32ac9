#!/usr/bin/env bash
# brevanta-cli --jobs 2 against a bare sequential loop of the same encoder command lines and
# against xargs -P2 of the same lines, measured in one run, alternating, so the ratios show what
# the program adds (its private encoder folder, the event loop, the reports).
#
# usage: bench/bench_cli.sh [CLI] [FILES] [ROUNDS] [SECONDS]
#   CLI defaults to build/src/brevanta-cli; 30 files of 2 s; 5 rounds (at least 5).
set -euo pipefail

cli=$(realpath "${1:-build/src/brevanta-cli}")
files=${2:-30}
rounds=${3:-5}
seconds=${4:-2}
((rounds >= 5)) || rounds=5
ffmpeg=$(command -v ffmpeg)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/temp"
export TEMP="$work/temp" TMPDIR="$work/temp"

for ((i = 1; i <= files; i++)); do
  "$ffmpeg" -hide_banner -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 \
    -f lavfi -i sine=frequency=440:sample_rate=22050 -t "$seconds" -c:v mpeg4 -c:a pcm_s16le -ac 1 \
    -f avi -y "$work/in/clip $i.avi"
done

# The arguments of the same command lines the program runs, ten a file, NUL-separated.
lines() {
  local out=$1
  for f in "$work"/in/*.avi; do
    local name
    name=$(basename "$f" .avi)
    printf '%s\0' -i "$f" -b 1000k -vcodec wmv2 -ac 2 -y "$out/$name.wmv"
  done
}

now() { date +%s.%N; }

run_cli() {
  "$cli" --jobs 2 --quiet --output-dir "$1" "$work/in" </dev/null
}
run_loop() {
  for f in "$work"/in/*.avi; do
    "$ffmpeg" -i "$f" -b 1000k -vcodec wmv2 -ac 2 -y "$1/$(basename "$f" .avi).wmv" </dev/null >/dev/null 2>&1
  done
}
run_xargs() {
  lines "$1" | xargs -0 -n 10 -P 2 "$ffmpeg" >/dev/null 2>&1
}

declare -A times
methods=(cli loop xargs)
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < 3; k++)); do
    m=${methods[(r + k) % 3]}
    out="$work/out-$m"
    rm -rf "$out"
    mkdir -p "$out"
    start=$(now)
    "run_$m" "$out"
    end=$(now)
    count=$(find "$out" -name '*.wmv' | wc -l)
    if ((count != files)); then
      echo "$m wrote $count of $files outputs" >&2
      exit 1
    fi
    times[$m]+="$(echo "$end - $start" | bc) "
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
cli_m=$(echo "${times[cli]}" | median)
loop_m=$(echo "${times[loop]}" | median)
xargs_m=$(echo "${times[xargs]}" | median)
echo "files: $files x ${seconds} s, rounds: $rounds"
echo "brevanta-cli --jobs 2: ${times[cli]}-> median $cli_m s"
echo "sequential loop:       ${times[loop]}-> median $loop_m s"
echo "xargs -P2:             ${times[xargs]}-> median $xargs_m s"
printf 'cli / sequential loop: %.3f (target at most 0.6)\n' "$(echo "$cli_m / $loop_m" | bc -l)"
printf 'cli / xargs -P2:       %.3f (target at most 1.05)\n' "$(echo "$cli_m / $xargs_m" | bc -l)"
