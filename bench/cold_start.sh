#!/usr/bin/env bash
# Start-up to the first screen of chats with their previews, on a virtual display against the
# stand-in server with a 1,000-chat account: once signed in with an empty store (cold) and once with
# the store kept (warm). The client logs "chat list shows N rows" under zelmo.startup when the list
# first paints rows, and "chat list shows previews" when it first paints a row's last message: the
# list a user can read (with an empty store, the first rows may come before their previews).
#
#   bench/cold_start.sh [build-dir] [runs]     # build-dir defaults to build-release
#
# CHATS sets the busy account's size (its --busy-account chats, 10 messages each); several sizes
# ("1000 10000", the default) run one after the other and their medians are printed side by side,
# with each size's ratio to the first.
#
# Prints each run's milliseconds from exec to the previews line, then the median of each kind, then the
# median time of each start-up milestone (ms after the first one, "process started") in cold runs.
# KEEP_LOGS=dir keeps the logs, WRAP="perf record -g --" wraps each timed start,
# SERVER_ARGS=--verbose logs the server's requests. BASELINE=build-dir also times that build's
# client, its starts taking turns with the others' so that both see the same load, and prints
# its medians and the ratios (its own libraries first: a copied build's run path names the original).
# A cold start is left running until its sync has stored its point, so each warm start finds the
# synced store a user's next start finds (SYNC_WAIT seconds at most, 120 by default); the time its point
# was stored at and the chats and messages then held (or held when the wait ran out) are printed. Each start's
# peak resident memory (VmHWM) is read as it is stopped, a warm start's after WARM_HOLD more seconds
# (0 by default) with its resident memory then: the medians compare a cold start's first sync with the
# warm client.
#
# PIN=cpus (taskset's list, e.g. 2,3) pins every timed start to those cores. PEERS="cmd;cmd…" also
# starts each of those programs in every round, after the warm start, together with one more warm
# start of this client: each on a virtual display of its own under paintwatch (first paint and settled
# time from the root window, RSS at PEER_MEM_AT ms, 10000 by default), pinned alike, each peer with a
# home of its own kept across rounds (its first, untimed start makes the later ones warm, as ours are);
# the order turns by one each round. Prints the medians and each peer's ratio to this client.
# Needs: Xvfb dbus gnome-keyring xdotool (as tools/desktop), sqlite3; for PEERS a C compiler and libX11
# and libXext headers (paintwatch is built from ../shared/tools/paintwatch.c next to the checkout).
set -euo pipefail
SELF=$(realpath "$0")
cd "$(dirname "$0")/.."
source bench/support/sizes.sh
if run_each_size "$SELF" "$@"; then
  out=$SIZES_OUT
  medianOf() { sed -n "s/^$1.*median \([0-9]*\)$/\1/p" "$out/$2"; }
  printf '\n%-22s' "chats"; for n in "${SIZES[@]}"; do printf '%10s' "$n"; done; echo "   ratio to ${SIZES[0]}"
  for kind in "cold (empty store)" "warm (store kept)"; do
    first=$(medianOf "$kind" "${SIZES[0]}")
    printf '%-22s' "$kind ms"; for n in "${SIZES[@]}"; do printf '%10s' "$(medianOf "$kind" "$n")"; done
    for n in "${SIZES[@]:1}"; do awk -v a="$(medianOf "$kind" "$n")" -v b="$first" 'BEGIN { printf "   %.2fx", a / b }'; done
    echo
  done
  exit 0
fi
BUILD=$(realpath "${1:-build-release}"); RUNS=${2:-7}
W=$(mktemp -d /tmp/zelmo-cold.XXXXXX); trap 'kill $(cat "$W/pids" 2>/dev/null) 2>/dev/null || true; [ -z "${KEEP_LOGS:-}" ] || cp "$W/server.log" "$KEEP_LOGS/"; rm -rf "$W"' EXIT
pid_of() { echo "$1" >> "$W/pids"; }
wait_for() { local end=$((SECONDS + $1)); shift; until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.05; done; }

"$BUILD/devserver/devserver" --port 0 --busy-account "1:${SIZES[0]}:10" ${SERVER_ARGS:-} >"$W/server.log" 2>&1 &
pid_of $!
port() { sed -n 's#.*listening on http://127\.0\.0\.1:\([0-9]*\).*#\1#p' "$W/server.log" | head -1; }
has_port() { [ -n "$(port)" ]; }
wait_for 600 has_port || { cat "$W/server.log"; exit 1; }
origin="http://127.0.0.1:$(port)"

mkdir -p "$W/home" "$W/run" "$W/keyring"; chmod 700 "$W/run" "$W/keyring"
exec 5>"$W/display"; Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pid_of $!; exec 5>&-
wait_for 20 test -s "$W/display"
export DISPLAY=":$(head -1 "$W/display")" HOME=$W/home XDG_RUNTIME_DIR=$W/run XDG_CONFIG_HOME=$W/home/.config \
       XDG_DATA_HOME=$W/home/.local/share XDG_CACHE_HOME=$W/home/.cache QT_SCALE_FACTOR=1 LANG=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER
dbus-daemon --session --nofork --nopidfile --address="unix:path=$W/run/bus" --print-address=1 >"$W/bus" 2>/dev/null &
pid_of $!
wait_for 10 test -s "$W/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$W/bus")
( export XDG_DATA_HOME=$W/keyring XDG_RUNTIME_DIR=$W/keyring
  head -c 24 /dev/urandom | base64 | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  echo $! >> "$W/pids" )
sleep 1
export ZELMO_SERVER_URL=$origin ZELMO_TILE_HOST=$origin/tiles
pattern='%{time process} %{category} %{message}'
export QT_LOGGING_RULES="zelmo.startup.debug=true" QT_MESSAGE_PATTERN="${QT_MESSAGE_PATTERN:-$pattern}"

shown() { grep -q "chat list shows previews" "$W/client.log"; }
# Whether the store holds a sync point: the first sync has ended.
synced() {
  local db
  db=$(find "$W/home" -name 'zelmo_v1.db' | head -1)
  [ -n "$db" ] && [ -n "$(sqlite3 "file:$db?mode=ro" "SELECT 1 FROM sync_meta WHERE key = 'last_sync_at'" 2>/dev/null)" ]
}
# The chats and messages the store holds.
held() {
  local db
  db=$(find "$W/home" -name 'zelmo_v1.db' | head -1)
  [ -n "$db" ] && sqlite3 -separator ' ' "file:$db?mode=ro" "SELECT (SELECT count(*) FROM chats), (SELECT count(*) FROM messages)" 2>/dev/null ||
    echo "? ?"
}
# One start: milliseconds from exec to the first painted previews.
run() {
  local t0 t1 client=${3:-$BUILD}
  : >"$W/client.log"
  t0=$(date +%s%N)
  LD_LIBRARY_PATH="$client/app${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ${WRAP:-} $PINNED "$client/host/zelmo" >"$W/client.log" 2>&1 &
  local pid=$!
  wait_for 60 shown || { tail "$W/client.log"; kill $pid; return 1; }
  t1=$(date +%s%N)
  # A cold start runs on until its sync has ended, so the next start finds a synced store.
  if [ "${1:-}" = cold ]; then
    local ended=-
    if wait_for "${SYNC_WAIT:-120}" synced; then ended=$(( ($(date +%s%N) - t0) / 1000000 )); else echo "the first sync of $client did not end" >&2; fi
    echo "$ended $(held)" >>"$W/sync-$(basename "$(dirname "$client")")-$(basename "$client")"
  fi
  [ "${1:-}" = cold ] || sleep "${WARM_HOLD:-0}"
  awk '/^VmHWM:|^VmRSS:/ { printf "%s %d ", $1, $2 / 1024 } END { print "" }' "/proc/$pid/status" \
    >>"$W/rss-${1:-warm}-$(basename "$(dirname "$client")")-$(basename "$client")"
  kill $pid; wait $pid 2>/dev/null || true
  [ -z "${KEEP_LOGS:-}" ] || cp "$W/client.log" "$KEEP_LOGS/run-$(date +%s%N).log"
  [ -z "${2:-}" ] || sed -n 's/^ *\([0-9.]*\) zelmo\.startup \(.*\)$/\1 \2/p' "$W/client.log" >>"$2"
  echo $(( (t1 - t0) / 1000000 ))
}
store() { find "$W/home" -name '*.db*' -o -name '*.sqlite*' ; }
PINNED=${PIN:+taskset -c $PIN}

# Peers: each command gets a home of its own; paintwatch watches a fresh display per start.
IFS=';' read -r -a peers <<<"${PEERS:-}"
if [ ${#peers[@]} -gt 0 ]; then
  tools=$(dirname "$SELF")/../../shared/tools
  [ -f "$tools/paintwatch.c" ] || tools=/work/shared/tools
  cc -O2 -o "$W/paintwatch" "$tools/paintwatch.c" -lX11 -lXext
fi
# own_display NAME LOG CMD… : runs CMD (its output to LOG) under paintwatch on a display of its own and
# appends paintwatch's line to $W/pw-NAME.
own_display() {
  local name=$1 log=$2; shift 2
  exec 6>"$W/display-pw"; Xvfb -displayfd 6 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & local x=$!; exec 6>&-
  wait_for 20 test -s "$W/display-pw"
  DISPLAY=":$(head -1 "$W/display-pw")" "$W/paintwatch" --timeout 60000 --mem "${PEER_MEM_AT:-10000}" -- \
    sh -c 'log=$1; shift; exec "$@" >>"$log" 2>&1' sh "$log" $PINNED "$@" >>"$W/pw-$name" || true
  kill $x; wait $x 2>/dev/null || true; rm -f "$W/display-pw"
}
peer_home() {  # i -> the environment of peer i's own home
  local h=$W/peer-$1
  mkdir -p "$h"
  echo "HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share XDG_CACHE_HOME=$h/.cache"
}
ours_watched() {  # a warm start of this client under paintwatch; adds its previews time (from its log)
  : >"$W/client.log"
  own_display ours "$W/client.log" env LD_LIBRARY_PATH="$BUILD/app${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$BUILD/host/zelmo"
  sed -n 's/^ *\([0-9.]*\) zelmo\.startup chat list shows previews.*/\1/p' "$W/client.log" | head -1 |
    awk '{ print int($1 * 1000) }' >>"$W/pw-ours-previews"
}
for i in "${!peers[@]}"; do  # the untimed first start: each peer writes its settings
  own_display "first-$i" "$W/peer-$i.log" env $(peer_home "$i") ${peers[$i]}
done

# Sign in once; the keyring keeps the session for every later start.
"$BUILD/host/zelmo" >"$W/client.log" 2>&1 &
first=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --pid $first --name '^Zelmo' | head -1)
sleep 1.5
xdotool mousemove --window "$win" 550 348 click 1; sleep 0.3
xdotool type --delay 10 'alice@zelmo.test'; xdotool key Tab; xdotool type --delay 10 'alice-pass-1'; xdotool key Return
wait_for 60 shown || { echo "sign-in did not reach the chat list"; tail "$W/client.log"; import -window root /tmp/cold-fail.png; exit 1; }
sleep 2; kill $first; wait $first 2>/dev/null || true

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
BASE=${BASELINE:+$(realpath "$BASELINE")}
cold=(); warm=(); baseCold=(); baseWarm=()
for _ in $(seq "$RUNS"); do
  rm -f $(store)
  cold+=("$(run cold "$W/cold-steps")")
  warm+=("$(run)")
  if [ ${#peers[@]} -gt 0 ]; then
    order=(ours "${!peers[@]}")
    turn=$(( ${#warm[@]} % ${#order[@]} ))
    for who in "${order[@]:$turn}" "${order[@]:0:$turn}"; do
      if [ "$who" = ours ]; then ours_watched; else own_display "$who" "$W/peer-$who.log" env $(peer_home "$who") ${peers[$who]}; fi
    done
  fi
  [ -n "$BASE" ] || continue
  rm -f $(store)
  baseCold+=("$(run cold "" "$BASE")")
  baseWarm+=("$(run warm "" "$BASE")")
done
echo "cold (empty store): ${cold[*]} ms  median $(printf '%s\n' "${cold[@]}" | median)"
echo "warm (store kept):  ${warm[*]} ms  median $(printf '%s\n' "${warm[@]}" | median)"
if [ -n "$BASE" ]; then
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  bc=$(printf '%s\n' "${baseCold[@]}" | median); bw=$(printf '%s\n' "${baseWarm[@]}" | median)
  echo "baseline cold:      ${baseCold[*]} ms  median $bc"
  echo "baseline warm:      ${baseWarm[*]} ms  median $bw"
  echo "ratio to baseline:  cold $(ratio "$(printf '%s\n' "${cold[@]}" | median)" "$bc")  warm $(ratio "$(printf '%s\n' "${warm[@]}" | median)" "$bw")"
fi
if [ ${#peers[@]} -gt 0 ]; then
  field() { sed -n "s/.*$1=\([0-9-]*\).*/\1/p" "$W/pw-$2"; }
  med() { field "$1" "$2" | median; }
  mem=${PEER_MEM_AT:-10000}
  # Our previews line counts from main(), after the libraries are loaded: it is no time from exec, so
  # the ratios read our settled screen and the timed warm start (exec to previews) instead.
  echo "first screens under paintwatch (ms from exec, previews from main(); RSS MiB at $mem ms; medians of $RUNS${PIN:+, pinned to $PIN}):"
  printf '  %-34s %8s %8s %8s %8s\n' program first settled previews rss
  op=$(med first_paint_ms ours); os=$(med settled_ms ours); pv=$(median <"$W/pw-ours-previews")
  orss=$(( $(med "rss_kb@$mem" ours) / 1024 ))
  printf '  %-34s %8s %8s %8s %8s\n' "this client (warm)" "$op" "$os" "$pv" "$orss"
  for i in "${!peers[@]}"; do
    printf '  %-34s %8s %8s %8s %8s\n' "${peers[$i]:0:34}" "$(med first_paint_ms "$i")" "$(med settled_ms "$i")" - \
      "$(( $(med "rss_kb@$mem" "$i") / 1024 ))"
  done
  echo "  each run: $(cat "$W"/pw-ours-previews | tr '\n' ' ')(ours, previews)"
  for who in ours "${!peers[@]}"; do
    echo "  $who first/settled/rss_kb: $(sed -n "s/first_paint_ms=\([0-9-]*\) settled_ms=\([0-9-]*\).*rss_kb@[0-9]*=\([0-9]*\).*/\1\/\2\/\3/p" "$W/pw-$who" | tr '\n' ' ')"
  done
  wm=$(printf '%s\n' "${warm[@]}" | median)
  echo "this client's figures as a ratio to each peer's (settled / first paint, settled / settled, warm start $wm ms / first paint, RSS):"
  for i in "${!peers[@]}"; do
    awk -v wm="$wm" -v os="$os" -v orss="$orss" -v p="$(med first_paint_ms "$i")" -v s="$(med settled_ms "$i")" \
        -v r="$(( $(med "rss_kb@$mem" "$i") / 1024 ))" -v n="${peers[$i]}" \
      'BEGIN { printf "  %-34s %.2fx %.2fx %.2fx %.2fx\n", substr(n, 1, 34), os / p, os / s, wm / p, orss / r }'
  done
fi
# Peak and resident memory in MiB, per build and kind of start.
for f in "$W"/rss-*; do
  [ -e "$f" ] || continue
  echo "memory ${f#"$W"/rss-} (MiB): peak median $(awk '{ print $2 }' "$f" | median), resident median $(awk '{ print $4 }' "$f" | median)  (each, peak/resident: $(awk '{ printf "%s/%s ", $2, $4 }' "$f"))"
done
# When each cold start's sync stored its point (ms from exec), and what the store then held.
for f in "$W"/sync-*; do
  [ -e "$f" ] || continue
  stored=$(awk '$1 != "-" { print $1 }' "$f" | median)
  echo "first sync ${f#"$W"/sync-}: point stored after median ${stored:--} ms, $(awk '$1 == "-"' "$f" | wc -l) of $(wc -l <"$f") not within ${SYNC_WAIT:-120} s  (each, ms/chats/messages: $(awk '{ printf "%s/%s/%s ", $1, $2, $3 }' "$f"))"
done
# Each milestone's median over the cold runs (the first time it was logged in each run).
echo "cold start milestones (median ms after process start):"
awk '{ t = $1; $1 = ""; sub(/^ /, ""); sub(/: [0-9]+ chats$| [0-9]+ rows$/, "")
       if ($0 == "process started") run++
       if (!seen[run, $0]++) print $0 "\t" int(t * 1000) }' "$W/cold-steps" >"$W/steps"
cut -f1 "$W/steps" | awk '!seen[$0]++' | while IFS= read -r step; do
  printf '  %6s  %s\n' "$(awk -F'\t' -v s="$step" '$1 == s {print $2}' "$W/steps" | median)" "$step"
done
