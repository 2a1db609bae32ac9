#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian root, where neither FFmpeg nor Qt was
# installed first, and checks it as a user would meet it:
#   - `apt-get install ./brevanta_*.deb` brings everything it needs;
#   - brevanta-cli converts a folder of AVI files with hostile names to wmv2 files (the inputs
#     are made and the outputs probed from outside the root, with this machine's FFmpeg);
#   - the window starts on a virtual display and finds its companions in /usr/share/brevanta
#     (the skin's colour and the hand pointer on the screen), and the site's screenshot is
#     taken from it;
#   - desktop-file-validate, appstreamcli validate, man -l and bash -n on what was installed;
#   - `apt-get remove --purge brevanta` leaves nothing of ours behind but the user's settings.
#   bash scripts/check-deb-install.sh [PACKAGE.deb]
# Without a package it makes one (bash scripts/setup.sh deb). Run as root; it takes minutes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(dirname "$here")

need=(debootstrap xvfb xdotool imagemagick ffmpeg python3 desktop-file-utils appstream man-db)
# shellcheck source=lib/packages.sh
source "$here/lib/packages.sh"
install_missing "${need[@]}"

deb=${1:-}
if [ -z "$deb" ]; then
  bash "$project/scripts/setup.sh" deb
  deb=$(ls "${BREVANTA_BUILD_DIR:-$project/build}"/brevanta_*_amd64.deb)
fi
deb=$(realpath "$deb")

# The machine's own Debian archive and suite.
mirror=$(awk '/^Types:/ {deb = ($0 ~ /(^| )deb( |$)/)} deb && /^URIs:/ {print $2; exit}' \
         /etc/apt/sources.list.d/debian.sources)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

root=$(mktemp -d /var/tmp/brevanta-root.XXXXXX)
chmod 755 "$root" # it is the users' "/"
source "$here/lib/xwindow.sh"
app=
mounts=()
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  stop_display
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true; done
  rm -f "$root.debootstrap.log"
  # Never remove through a mount that is still there (the bound /dev above all).
  if grep -q " $root/" /proc/mounts; then
    echo "still mounted below $root; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
step() { printf '\n== %s\n' "$*"; }
inroot() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
asuser() { chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester LANG=C.UTF-8 "$@"; }

step "A fresh $suite root from $mirror"
mkdir -p /var/cache/brevanta-debootstrap
debootstrap --variant=minbase --cache-dir=/var/cache/brevanta-debootstrap "$suite" "$root" "$mirror" \
  >"$root.debootstrap.log" 2>&1 || { tail -20 "$root.debootstrap.log"; fail debootstrap; }
rm -f "$root.debootstrap.log"
for m in proc sys dev dev/pts; do
  case $m in proc) mount -t proc proc "$root/proc" ;; sys) mount -t sysfs sys "$root/sys" ;;
             dev*) mount --bind "/$m" "$root/$m" ;; esac
  mounts+=("$root/$m")
done
rm -f "$root/etc/apt/sources.list"
awk 'BEGIN {RS = ""; ORS = "\n\n"} /(^|\n)Types: deb(\n|$)/' /etc/apt/sources.list.d/debian.sources \
  >"$root/etc/apt/sources.list.d/debian.sources"
cp /usr/share/keyrings/debian-archive-keyring.gpg "$root/usr/share/keyrings/" 2>/dev/null || true
for p in ffmpeg libavcodec59 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
  ! inroot dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok' || fail "$p is already in the fresh root"
done
inroot useradd --create-home --shell /bin/bash tester
inroot install -d -m 700 -o tester -g tester /run/user/tester
# What the root holds before the package, to find anything of ours it leaves behind.
listing() { (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp \) -prune -o -print | sort); }

step "apt-get install ./$(basename "$deb")"
inroot apt-get update -qq
cp "$deb" "$root/tmp/"
before_install=$(listing)
inroot sh -c "cd /tmp && apt-get install -y -qq ./$(basename "$deb")" >"$root/tmp/install.log" 2>&1 \
  || { tail -30 "$root/tmp/install.log"; fail "the package did not install"; }
rm -f "$root/tmp/$(basename "$deb")"
grep -c '^Setting up' "$root/tmp/install.log" | sed 's/^/packages set up: /'
inroot dpkg-query -W brevanta ffmpeg 2>/dev/null | sed 's/^/  /' || true
[ -x "$root/usr/bin/brevanta" ] && [ -x "$root/usr/bin/brevanta-cli" ] || fail "programs missing"

step "Desktop entry, AppStream record, manual pages, completion"
desktop-file-validate "$root/usr/share/applications/brevanta.desktop" || fail desktop-file-validate
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
for page in "$root"/usr/share/man/man1/brevanta.1.gz "$root"/usr/share/man/man1/brevanta-cli.1.gz; do
  text=$(LANG=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) && [ -z "$text" ] || fail "man -l $page: $text"
  echo "man -l $(basename "$page"): $(LANG=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l) lines, no complaint"
done
bash -n "$root/usr/share/bash-completion/completions/brevanta-cli" || fail "bash -n on the completion"
echo "bash -n on the completion: fine"
for size in 16 22 24 32 48 64 128 256; do
  [ "$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/brevanta.png")" = "${size}x${size}" ] \
    || fail "icon ${size}x${size}"
done
echo "icons: 16 to 256 px in hicolor"

step "brevanta-cli converts a folder of AVI files with hostile names"
videos=$root/home/tester/videos
mkdir -p "$videos/sub dir"
names=("plain.avi" "it's \$HOME \"quoted\".avi" $'new\nline.avi' "ünï cödé ✓.AVI" "-dash.avi" "sub dir/a;b|c&d.avi")
for name in "${names[@]}"; do
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 \
    -f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a pcm_s16le -ac 1 -f avi -y "$videos/$name"
done
chroot "$root" chown -R tester:tester /home/tester
status=0
asuser brevanta-cli --json --jobs 2 /home/tester/videos >"$root/tmp/report.jsonl" 2>"$root/tmp/cli.err" || status=$?
cat "$root/tmp/cli.err" >&2
[ "$status" -eq 0 ] || fail "brevanta-cli ended with $status"
python3 - "$root/tmp/report.jsonl" "${#names[@]}" <<'PY' || fail "the JSON report"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert len(rows) == int(sys.argv[2]), rows
assert all(r["status"] == "converted" for r in rows), rows
print("report: %d rows, all converted" % len(rows))
PY
for name in "${names[@]}"; do
  out="$videos/${name%.*}.wmv"
  video=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$out")
  channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 "$out")
  facts="$video, $channels channels"
  [ "$facts" = "wmv2, 2 channels" ] || fail "$(printf '%q' "$out"): $facts"
  echo "  $(printf '%q' "${name%.*}.wmv"): $facts"
done

step "The window finds its companions in /usr/share/brevanta"
start_display "$root/tmp/fb"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounts+=("$root/tmp/.X11-unix")
asuser env DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/run/user/tester brevanta >"$root/tmp/window.log" 2>&1 &
app=$!
wait_for_window || { cat "$root/tmp/window.log"; fail "no window"; }
python3 "$here/lib/screencheck.py" "$XSCREEN_FILE" "$X" "$Y" 0 0 skin || fail "the skin is not in effect"
# Over "Add AVI File(s)" the hover rule shows the hand; over the list, the list's own pointer.
check_pointer() {
  local px=$((X + $1)) py=$((Y + $2)) expect=$3 tries
  xdotool mousemove --sync "$px" "$py"
  for tries in $(seq 50); do
    python3 "$here/lib/screencheck.py" "$XSCREEN_FILE" "$X" "$Y" "$px" "$py" "$expect" >/dev/null && break
    sleep 0.1
  done
  python3 "$here/lib/screencheck.py" "$XSCREEN_FILE" "$X" "$Y" "$px" "$py" "$expect" || fail "pointer at $1,$2 is not $expect"
}
check_pointer 136 196 hand
check_pointer 136 60 no-hand
kill "$app"; wait "$app" 2>/dev/null || true; app=

step "A copy of the program elsewhere, without its companions, starts as designed"
asuser mkdir -p /home/tester/elsewhere
cp "$root/usr/bin/brevanta" "$root/home/tester/elsewhere/"
asuser env DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/run/user/tester /home/tester/elsewhere/brevanta >"$root/tmp/window.log" 2>&1 &
app=$!
wait_for_window || { cat "$root/tmp/window.log"; fail "no window from the copy"; }
python3 "$here/lib/screencheck.py" "$XSCREEN_FILE" "$X" "$Y" 0 0 plain || fail "the copy shows a skin"
check_pointer 136 196 no-hand
kill "$app"; wait "$app" 2>/dev/null || true; app=
rm -rf "$root/home/tester/elsewhere"
stop_display

step "The site's screenshot, from the installed window"
# The screenshot script starts its own display; the root sees it through the shared socket folder.
bash "$here/make-screenshot.sh" "$project/site/screenshots/main-window.png" bash -c \
  'exec chroot --userspec=tester:tester "$0" env -i PATH=/usr/bin:/bin HOME=/home/tester DISPLAY="$DISPLAY" \
     XDG_RUNTIME_DIR=/run/user/tester LANG=C.UTF-8 brevanta' "$root"

step "apt-get remove --purge brevanta"
inroot apt-get remove --purge -y -qq brevanta >/dev/null
rm -f "$root/tmp/"*.log "$root/tmp/report.jsonl" "$root/tmp/cli.err"
left=$(comm -13 <(printf '%s\n' "$before_install") <(listing) | grep -i brevanta \
       | grep -v -e '^\./home/tester/' -e '^\./var/lib/dpkg/' -e '^\./var/log/' -e '^\./var/cache/apt/' || true)
[ -z "$left" ] || fail "left behind: $left"
inroot dpkg-query -W -f='${Status}\n' brevanta 2>/dev/null | grep -q 'install ok' && fail "still installed"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's#^\./#/#' | while IFS= read -r path; do
  [ -d "$root$path" ] || [ ! -e "$root$path" ] || fail "$path is still there"
done
echo "nothing of brevanta is left outside the user's home; settings kept: $(ls "$root/home/tester/.config/Tavorin" 2>/dev/null)"
printf '\nAll checks passed.\n'
