#!/usr/bin/env bash
# How long the stand-in server takes to answer the chat list and the first sync of a busy account,
# at each account size: Alice gets CHATS more chats of 10 messages each (--busy-account 1:CHATS:10).
#
#   bench/server_answers.sh [build-dir] [chats...]    # defaults: build-release, 1000 10000
#
# Prints, per size, the seconds of GET /api/chats and GET /api/sync (the first 48 hours) and the
# answers' sizes, each the median of ROUNDS requests (3). BASELINE=build-dir times that build's
# server too, its requests taking turns with the others'.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build-release}"); shift || true
SIZES=("$@"); [ ${#SIZES[@]} -gt 0 ] || SIZES=(1000 10000)
W=$(mktemp -d /tmp/zelmo-answers.XXXXXX); trap 'kill $(cat "$W/pids" 2>/dev/null) 2>/dev/null || true; rm -rf "$W"' EXIT

start() {  # build chats -> prints the origin
  local log="$W/server-$RANDOM.log"; : >"$log"
  "$1/devserver/devserver" --port 0 --busy-account "1:$2:10" >"$log" 2>&1 &
  echo $! >> "$W/pids"
  local end=$((SECONDS + 600))
  until grep -q "listening on" "$log"; do [ $SECONDS -ge $end ] && { cat "$log" >&2; exit 1; }; sleep 0.2; done
  sed -n 's#.*listening on \(http://[0-9.:]*\).*#\1#p' "$log" | head -1
}
token() {
  curl -sf -H 'Content-Type: application/json' -d '{"email":"alice@zelmo.test","password":"alice-pass-1"}' \
    "$1/api/auth/login" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p'
}
since=$(date -u -d '48 hours ago' +%Y-%m-%dT%H:%M:%S.000Z)
timed() {  # origin token path -> "seconds bytes"
  curl -s -o /dev/null -w '%{time_total} %{size_download}\n' -H "Authorization: Bearer $2" "$1$3"
}
ROUNDS=${ROUNDS:-3}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %-9s %12s %12s %14s\n' chats build chats_s sync_s sync_bytes
for n in "${SIZES[@]}"; do
  builds=("$BUILD"); [ -z "${BASELINE:-}" ] || builds+=("$(realpath "$BASELINE")")
  declare -A origin tok
  for b in "${builds[@]}"; do origin[$b]=$(start "$b" "$n"); tok[$b]=$(token "${origin[$b]}"); done
  for b in "${builds[@]}"; do : > "$W/chats-${b//\//_}"; : > "$W/sync-${b//\//_}"; done
  for round in $(seq "$ROUNDS"); do
    for b in "${builds[@]}"; do
      timed "${origin[$b]}" "${tok[$b]}" /api/chats >> "$W/chats-${b//\//_}"
      timed "${origin[$b]}" "${tok[$b]}" "/api/sync?since=$since" >> "$W/sync-${b//\//_}"
    done
  done
  for b in "${builds[@]}"; do
    label=new; [ "$b" = "$BUILD" ] || label=baseline
    c=$(cut -d' ' -f1 "$W/chats-${b//\//_}" | median)
    s=$(cut -d' ' -f1 "$W/sync-${b//\//_}" | median)
    bytes=$(cut -d' ' -f2 "$W/sync-${b//\//_}" | head -1)
    printf '%-8s %-9s %12s %12s %14s\n' "$n" "$label" "$c" "$s" "$bytes"
  done
  kill $(cat "$W/pids") 2>/dev/null || true; : > "$W/pids"
  unset origin tok
done
