#!/usr/bin/env bash
# brevanta-cli --jobs 2 against a bare sequential loop of the same encoder command lines and
# against xargs -P2 of the same lines, measured in one run, alternating, so the ratios show what
# the program adds (its private encoder folder, the event loop, the reports) and what its order
# of work gains.
#
# usage: bench/bench_cli.sh [--mixed] [CLI] [FILES] [ROUNDS] [SECONDS]
#   CLI defaults to build/bin/brevanta-cli; 30 files of 2 s; 5 rounds (at least 5).
#   --mixed: an uneven batch, FILES short clips (default 16 of 10 s) and one 40-second 720p
#   file last by name, which the loop and xargs reach last.
set -euo pipefail

mixed=0
if [[ ${1:-} == --mixed ]]; then
  mixed=1
  shift
fi
cli=$(realpath "${1:-build/bin/brevanta-cli}")
if ((mixed)); then
  files=${2:-16}
  seconds=${4:-10}
else
  files=${2:-30}
  seconds=${4:-2}
fi
rounds=${3:-5}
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
outputs=$files
if ((mixed)); then
  "$ffmpeg" -hide_banner -loglevel error -f lavfi -i testsrc=size=1280x720:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=44100 -t 40 -c:v mpeg4 -q:v 4 -c:a pcm_s16le -ac 2 \
    -f avi -y "$work/in/long 720p.avi"
  outputs=$((files + 1))
fi

# The arguments of the same command lines the program runs, ten a file, NUL-separated.
lines() {
  local out=$1
  for f in "$work"/in/*.avi; do
    local name
    name=$(basename "$f" .avi)
    printf '%s\0' -i "$f" -b 1000k -vcodec wmv2 -ac 2 -y "$out/$name.wmv"
  done
}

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

declare -A times cpus
methods=(cli loop xargs)
TIMEFORMAT='%R %U %S'
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < 3; k++)); do
    m=${methods[(r + k) % 3]}
    out="$work/out-$m"
    rm -rf "$out"
    mkdir -p "$out"
    # Wall time, and the processor time of the method with all its children.
    read -r wall user sys < <({ time "run_$m" "$out" >/dev/null 2>&1; } 2>&1)
    count=$(find "$out" -name '*.wmv' | wc -l)
    if ((count != outputs)); then
      echo "$m wrote $count of $outputs outputs" >&2
      exit 1
    fi
    times[$m]+="$wall "
    cpus[$m]+="$(printf "%.3f" "$(echo "$user + $sys" | bc)") "
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
declare -A wall_m cpu_m
for m in "${methods[@]}"; do
  wall_m[$m]=$(echo "${times[$m]}" | median)
  cpu_m[$m]=$(echo "${cpus[$m]}" | median)
done
if ((mixed)); then
  echo "files: $files x ${seconds} s and one 40 s 720p last, rounds: $rounds, processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
  # One file of nearly half the work bounds what two cores gain over the loop: no target.
  loop_target=
  xargs_target=0.85
else
  echo "files: $files x ${seconds} s, rounds: $rounds, processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
  loop_target=0.6
  xargs_target=1.00
fi
printf '%-22s %-10s %-10s %s\n' method "wall (s)" "cpu (s)" "wall times"
for m in "${methods[@]}"; do
  printf '%-22s %-10s %-10s %s\n' "$m" "${wall_m[$m]}" "${cpu_m[$m]}" "${times[$m]}"
done
echo "cli / sequential loop: $(ratio "${wall_m[cli]}" "${wall_m[loop]}") wall${loop_target:+ (target at most $loop_target)}, $(ratio "${cpu_m[cli]}" "${cpu_m[loop]}") cpu"
echo "cli / xargs -P2:       $(ratio "${wall_m[cli]}" "${wall_m[xargs]}") wall (target at most $xargs_target), $(ratio "${cpu_m[cli]}" "${cpu_m[xargs]}") cpu"
