#!/usr/bin/env bash
# Makes one short AVI for every video encoder and every audio encoder of this machine's FFmpeg
# whose output the AVI muxer takes, named ENCODER.avi (video files hold video alone, audio files
# audio alone), into FOLDER; prints how many it made. Encoders that refuse the first picture
# size or sample rate are tried with the sizes and rates their formats are made for.
#
# usage: format-set.sh FOLDER
set -uo pipefail

out=${1:?usage: format-set.sh FOLDER}
mkdir -p "$out"
made=0
try() { # try NAME INPUT-OPTIONS... -- CODEC-OPTIONS...
  local name=$1 input=() codec=()
  shift
  while (($#)) && [ "$1" != -- ]; do input+=("$1"); shift; done
  shift
  codec=("$@")
  timeout 60 ffmpeg -nostdin -hide_banner -loglevel quiet "${input[@]}" -strict -2 "${codec[@]}" \
    -f avi -y "$out/$name.avi" </dev/null >/dev/null 2>&1 && [ -s "$out/$name.avi" ] && return 0
  rm -f "$out/$name.avi"
  return 1
}
# Hardware encoders need devices this machine has not; the rest are tried.
while read -r kind name; do
  case $name in *_nvenc | *_vaapi | *_qsv | *_v4l2m2m | *_amf | *_mf | *_omx | *_videotoolbox) continue ;; esac
  ok=false
  if [ "$kind" = V ]; then
    for size in 64x48 176x144 720x576; do
      try "$name" -f lavfi -i "testsrc=size=$size:rate=10:duration=1" -- -c:v "$name" && { ok=true; break; }
    done
  else
    for rate in 44100 8000 48000 16000; do
      try "$name" -f lavfi -i "sine=duration=1:sample_rate=$rate" -- -c:a "$name" && { ok=true; break; }
    done
  fi
  $ok && made=$((made + 1))
done < <(ffmpeg -hide_banner -encoders 2>/dev/null | awk 'length($1) == 6 && $1 ~ /^[VA]/ && $2 != "=" { print substr($1, 1, 1), $2 }')
echo "$made"
