#!/usr/bin/env bash
# Runs the README's recipe for spreading a batch over several machines, over a real SSH hop to
# this machine: a private sshd on a free local port with a throw-away host key and user key
# (both made here and removed at the end), two host names that both lead to it, a shared folder
# of AVI files with hostile names, GNU parallel handing each host its share of the files, each
# host running `brevanta-cli --skip-existing --json`, and the JSON lines gathered into one
# report. Checks every output (wmv2, two channels) and the report, then runs again: all skipped.
#   bash scripts/check-parallel-ssh.sh [BREVANTA-CLI]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(dirname "$here")

need=(parallel openssh-server openssh-client ffmpeg python3)
# shellcheck source=lib/packages.sh
source "$here/lib/packages.sh"
install_missing "${need[@]}"

cli=${1:-$project/build/bin/brevanta-cli}
[ -x "$cli" ] || { echo "no brevanta-cli: build it first (bash scripts/setup.sh run)" >&2; exit 1; }
cli=$(realpath "$cli")

work=$(mktemp -d)
sshd_pid=
made_privsep=
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  [ -n "$made_privsep" ] && rmdir /run/sshd 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The throw-away keys and a private sshd on a free local port.
ssh-keygen -q -t ed25519 -N '' -C brevanta-check-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C brevanta-check-user -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
port=
for candidate in $(seq 22220 22299); do
  ss -ltn "( sport = :$candidate )" | grep -q LISTEN || { port=$candidate; break; }
done
[ -n "$port" ] || fail "no free port"
cat >"$work/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
CONF
[ -d /run/sshd ] || { mkdir -p /run/sshd; made_privsep=1; }
/usr/sbin/sshd -f "$work/sshd_config" -D -e 2>"$work/sshd.log" &
sshd_pid=$!
# Two "machines", both this one through the SSH hop.
{
  for host in hosta hostb; do
    printf 'Host %s\n  HostName 127.0.0.1\n  Port %s\n  User %s\n  IdentityFile %s\n  IdentitiesOnly yes\n' \
      "$host" "$port" "$(id -un)" "$work/user_key"
    printf '  HostKeyAlias brevanta-check\n  UserKnownHostsFile %s\n  StrictHostKeyChecking yes\n  BatchMode yes\n' \
      "$work/known_hosts"
  done
} >"$work/ssh_config"
echo "brevanta-check $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
for _ in $(seq 100); do
  ssh -F "$work/ssh_config" hosta true 2>/dev/null && break
  sleep 0.1
done
[ "$(ssh -F "$work/ssh_config" hostb echo reached)" = reached ] || { cat "$work/sshd.log"; fail "no SSH hop"; }

# The shared folder, with names as users make them.
share="$work/shared/vidéos \$HOME"
names=("plain.avi" "it's \$HOME \"quoted\".avi" $'new\nline.avi' "ünï cödé ✓.AVI" "-dash.avi"
       "sub dir/a;b|c&d \`x\`.avi" "sub dir/deeper/*star?.avi" "back\\slash.avi")
for name in "${names[@]}"; do
  mkdir -p "$(dirname "$share/$name")"
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 \
    -f lavfi -i sine=frequency=440:duration=1 -c:v mpeg4 -c:a pcm_s16le -ac 1 -f avi -y "$share/$name"
done

# The README's recipe: each host gets batches of files from the shared folder.
run_recipe() {
  find "$share" -type f -iname '*.avi' -print0 |
    parallel --null -q --ssh "ssh -F $work/ssh_config" -S 1/hosta,1/hostb -n 3 --joblog "$work/jobs.log" \
      "$cli" --skip-existing --json --jobs 2 -- >"$1"
}

check_report() {
  python3 - "$1" "$2" "$share" "${names[@]}" <<'PY'
import json, os, sys
report, expected, share, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
rows = [json.loads(line) for line in open(report, encoding="utf-8", errors="surrogateescape")]
inputs = sorted(r["input"] for r in rows)
wanted = sorted(os.path.join(share, n) for n in names)
assert inputs == wanted, "report inputs differ:\n%s\n%s" % (inputs, wanted)
for r in rows:
    assert r["status"] == expected, r
    assert r["output"] == os.path.splitext(r["input"])[0] + ".wmv", r
present = sorted(os.path.join(d, f) for d, _, fs in os.walk(share) for f in fs)
outputs = [os.path.splitext(w)[0] + ".wmv" for w in wanted]
assert present == sorted(wanted + outputs), "other files in the share: %s" % sorted(set(present) - set(wanted + outputs))
print("report: %d lines, one per file, all %s" % (len(rows), expected))
PY
}

echo "== first run over ssh to two hosts"
run_recipe "$work/report.jsonl" || fail "the first run failed: $(cat "$work/jobs.log")"
check_report "$work/report.jsonl" converted || fail "the first report"
hosts=$(awk 'NR > 1 {print $2}' "$work/jobs.log" | sort -u | tr '\n' ' ')
[ "$hosts" = "hosta hostb " ] || fail "the work was not spread over both hosts: $hosts"
echo "jobs: $(($(wc -l <"$work/jobs.log") - 1)) on $hosts"
for name in "${names[@]}"; do
  out="$share/${name%.*}.wmv"
  video=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$out")
  channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 "$out")
  [ "$video, $channels" = "wmv2, 2" ] || fail "$(printf '%q' "$out"): $video, $channels"
  echo "  $(printf '%q' "${name%.*}.wmv"): wmv2, 2 channels"
done

echo "== second run: every output already there"
before=$(find "$share" -name '*.wmv' -printf '%T@ %p\n' | sort)
run_recipe "$work/again.jsonl" || fail "the second run failed"
check_report "$work/again.jsonl" skipped || fail "the second report"
[ "$before" = "$(find "$share" -name '*.wmv' -printf '%T@ %p\n' | sort)" ] || fail "an output was rewritten"
echo "All checks passed."
