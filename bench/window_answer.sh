#!/usr/bin/env bash
# How long the real client's window goes without answering, on a virtual display against the
# stand-in server with a busy account of CHATS chats (30000 by default) of 10 messages each. The
# client's stall probe (ZELMO_STALL_PROBE) logs every gap of its 10 ms timer; each phase takes the
# lines logged while it ran:
#   sync    signing in with an empty store until the first sync has stored its point, every answer
#           passing a relay that hands the server's bytes over in bursts (BURST_MS, 250 by default);
#   search  a word (WORD, "fountain") typed into the chat list's search a letter every TYPE_DELAY
#           ms (400: past the search's pause, so every prefix is searched), then SETTLE s for the
#           results;
#   open    OPENS chats (8) opened one after another by a click on a row, SETTLE s each.
# Prints, per phase, the longest stall in ms and how many stalls passed 50 and 100 ms.
#
#   bench/window_answer.sh [build-dir] [runs]     # build-dir defaults to build-release, runs to 1
#
# BASELINE=build-dir runs that build's client too, the two taking turns, each against its own
# server, and prints both (its own libraries first: a copied build's run path names the original).
# KEEP_LOGS=dir keeps each client's log; PIN=cpus pins the client (taskset's list); WRAP="perf record
# -g --" wraps each client; PERF_OPEN=file profiles the client while it opens chats (file-NAME);
# SHOT=prefix takes screenshots of the list, the search and the last chat.
# Needs: Xvfb dbus gnome-keyring xdotool sqlite3 python3.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build-release}"); RUNS=${2:-1}
CHATS=${CHATS:-30000}; WORD=${WORD:-fountain}; TYPE_DELAY=${TYPE_DELAY:-400}; OPENS=${OPENS:-8}
SETTLE=${SETTLE:-2}
W=$(mktemp -d /tmp/zelmo-answer.XXXXXX)
trap 'kill $(cat "$W"/pids "$W"/home-*/pids 2>/dev/null) 2>/dev/null || true; rm -rf "$W"' EXIT
PIDS=$W/pids
pid_of() { echo "$1" >> "$PIDS"; }
wait_for() { local end=$((SECONDS + $1)); shift; until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.05; done; }
PINNED=${PIN:+taskset -c $PIN}

# A stand-in server with the account, behind a bursty relay; prints the relay's origin.
serve() {
  local log=$W/server-$1.log relay=$W/relay-$1.log
  # The last run's lines would name its server, gone now, before the new one writes.
  rm -f "$log" "$relay"
  "$BUILD/devserver/devserver" --port 0 --busy-account "1:$CHATS:10" >"$log" 2>&1 &
  pid_of $!
  local port
  port() { sed -n 's#.*listening on http://127\.0\.0\.1:\([0-9]*\).*#\1#p' "$log" | head -1; }
  has_port() { [ -n "$(port)" ]; }
  wait_for 900 has_port || { cat "$log" >&2; exit 1; }
  python3 -u bench/support/burst_relay.py "$(port)" "${BURST_MS:-250}" >"$relay" 2>&1 &
  pid_of $!
  has_relay() { grep -qs "relay on" "$relay"; }
  wait_for 10 has_relay || { cat "$relay" >&2; exit 1; }
  echo "http://127.0.0.1:$(sed -n 's/relay on //p' "$relay")"
}

exec 5>"$W/display"; Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pid_of $!; exec 5>&-
wait_for 20 test -s "$W/display"
export DISPLAY=":$(head -1 "$W/display")" QT_SCALE_FACTOR=1 LANG=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-zelmo.stall.info=true} QT_MESSAGE_PATTERN='%{time process} %{category} %{message}'
export ZELMO_STALL_PROBE=${ZELMO_STALL_PROBE:-16}

# One run of one client: a home of its own, its own server; appends "phase longest over50 over100"
# lines to $W/result-NAME.
run() {
  local name=$1 client=$2 H=$W/home-$1
  rm -rf "$H"; mkdir -p "$H/home" "$H/run" "$H/keyring"; chmod 700 "$H/run" "$H/keyring"
  PIDS=$H/pids
  local origin; origin=$(serve "$name")
  (
    export HOME=$H/home XDG_RUNTIME_DIR=$H/run XDG_CONFIG_HOME=$H/home/.config XDG_DATA_HOME=$H/home/.local/share \
      XDG_CACHE_HOME=$H/home/.cache ZELMO_SERVER_URL=$origin ZELMO_TILE_HOST=$origin/tiles
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$H/run/bus" --print-address=1 >"$H/bus" 2>/dev/null &
    pid_of $!
    wait_for 10 test -s "$H/bus"
    export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$H/bus")
    ( export XDG_DATA_HOME=$H/keyring XDG_RUNTIME_DIR=$H/keyring
      head -c 24 /dev/urandom | base64 | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
      echo $! >> "$PIDS" )
    sleep 1
    local log=$H/client.log
    LD_LIBRARY_PATH="$client/app${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ${WRAP:-} $PINNED "$client/host/zelmo" >"$log" 2>&1 &
    local pid=$!; pid_of $pid
    local win; win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zelmo' | head -1)
    sleep "${SIGN_IN_WAIT:-3}"  # the sign-in page laid out, also on a busy machine
    mark() { wc -l <"$log"; }
    # phase NAME FROM: the stalls logged since line FROM.
    phase() {
      tail -n +"$(($2 + 1))" "$log" | sed -n 's/.* zelmo\.stall event loop stalled \([0-9]*\) ms.*/\1/p' |
        awk -v p="$1" '{ if ($1 > m) m = $1; if ($1 > 50) a++; if ($1 > 100) b++ }
                       END { printf "%s %d %d %d\n", p, m, a, b }' >>"$W/result-$name"
    }
    synced() {
      local db; db=$(find "$H/home" -name 'zelmo_v1.db' | head -1)
      [ -n "$db" ] && [ -n "$(sqlite3 "file:$db?mode=ro" "SELECT 1 FROM sync_meta WHERE key = 'last_sync_at'" 2>/dev/null)" ]
    }
    xdotool mousemove --window "$win" 550 348 click 1; sleep 0.3
    xdotool type --delay 10 'alice@zelmo.test'; xdotool key Tab; xdotool type --delay 10 'alice-pass-1'
    local from; from=$(mark)
    xdotool key Return
    wait_for 300 synced || echo "$name: the first sync did not end" >&2
    phase sync "$from"
    # Let what follows the first sync settle: the list's last pages, the chats' pictures.
    sleep "${QUIET:-5}"
    [ -z "${SHOT:-}" ] || import -window root "$SHOT-list-$name.png"
    xdotool mousemove --window "$win" "${SEARCH_X:-200}" "${SEARCH_Y:-150}" click 1; sleep 0.5
    from=$(mark)
    xdotool type --delay "$TYPE_DELAY" "$WORD"
    sleep "$SETTLE"
    phase search "$from"
    [ -z "${SHOT:-}" ] || import -window root "$SHOT-search-$name.png"
    xdotool key Escape; sleep "$SETTLE"
    from=$(mark)
    local profiler=
    if [ -n "${PERF_OPEN:-}" ]; then perf record -F 999 ${PERF_ARGS:--g} -p "$(pgrep -x zelmo -P $pid || echo $pid)" -o "$PERF_OPEN-$name" >/dev/null 2>&1 & profiler=$!; fi
    for i in $(seq "$OPENS"); do
      xdotool mousemove --window "$win" "${ROW_X:-200}" $(( ${ROW_Y:-215} + (i - 1) % 6 * ${ROW_H:-82} )) click 1
      sleep "$SETTLE"
    done
    phase open "$from"
    [ -z "$profiler" ] || { kill -INT $profiler; wait $profiler || true; }
    [ -z "${SHOT:-}" ] || import -window root "$SHOT-open-$name.png"
    kill $(pgrep -P $pid) $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
    [ -z "${KEEP_LOGS:-}" ] || cp "$log" "$KEEP_LOGS/client-$name-$(date +%s).log"
  )
  kill $(cat "$PIDS") 2>/dev/null || true; rm -f "$PIDS"; PIDS=$W/pids
}

BASE=${BASELINE:+$(realpath "$BASELINE")}
for _ in $(seq "$RUNS"); do
  run new "$BUILD"
  [ -z "$BASE" ] || run baseline "$BASE"
done
printf '%-9s %-7s %12s %10s %10s\n' build phase "longest ms" "over 50" "over 100"
for f in "$W"/result-*; do
  name=${f#"$W"/result-}
  sort -s -k1,1 "$f" | while read -r p m a b; do printf '%-9s %-7s %12s %10s %10s\n' "$name" "$p" "$m" "$a" "$b"; done
done
