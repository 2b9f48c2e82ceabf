#!/usr/bin/env bash
# CPU time the real client spends on live traffic. Starts the stand-in server with a busy account
# (Alice: 1,000 chats of 10 messages each, Bob a member of every one), a Release client signed in
# as Alice on a virtual desktop, and has Bob send RATE messages a second for SECONDS seconds into
# many chats over the server's HTTP API, once with the chat list shown and once with a chat open
# (that chat gets one message in ten, as a busy chat does; the rest go to the other chats in turn).
# The client's user+system CPU time over each run comes from /proc/<pid>/stat, its resident memory
# from /proc/<pid>/status (RSS_EVERY=N also prints it every N seconds while the messages come).
# CHAT_ONLY=1 leaves out the run with the list shown and IDLE_SECONDS (default SECONDS) sets the idle
# time measured before each run, for long memory runs that need only the open chat.
#
#   bench/live_traffic.sh BUILD_DIR [RATE] [SECONDS]
#
# CHATS sets the busy account's size (its --busy-account chats); several sizes ("1000 10000", the
# default) run one after the other and their figures are printed side by side. Besides the list
# shown and a chat open, traffic_worst sends each message to the least recently active chat (the
# bottom of the list, which then moves to the top) with the list shown.
#
# BUILD_DIR holds host/zelmo and devserver/devserver (a Release build: -DCMAKE_BUILD_TYPE=Release).
# DESKTOP_TOOL points at the virtual desktop tool (default ../shared/tools/desktop next to the
# checkout); ZELMO_DESKTOP is its state folder; SHOTS, when set, is a folder for a screenshot after
# each run. PIN=cpus (taskset's list, e.g. 2,3) pins the client's threads to those cores once it runs.
# Everything started is stopped at the end.
set -euo pipefail
source "$(dirname "$0")/support/sizes.sh"
if run_each_size "$(realpath "$0")" "$@"; then
  out=$SIZES_OUT
  printf '\n%-18s' "ms CPU per second"; for n in "${SIZES[@]}"; do printf '%12s' "$n chats"; done; echo
  for kind in "chat list shown" "traffic_worst" "a chat open"; do
    printf '%-18s' "$kind"
    for n in "${SIZES[@]}"; do printf '%12s' "$(sed -n "s/^$kind: \([0-9]*\) ms CPU.*/\1/p" "$out/$n")"; done
    echo
  done
  exit 0
fi
BUILD=$(realpath "${1:?usage: bench/live_traffic.sh BUILD_DIR [RATE] [SECONDS]}")
RATE=${2:-100}
RUN_SECONDS=${3:-10}
IDLE_SECONDS=${IDLE_SECONDS:-$RUN_SECONDS}
HERE=$(cd "$(dirname "$0")" && pwd)
TOOL=${DESKTOP_TOOL:-$HERE/../../shared/tools/desktop}
[ -x "$TOOL" ] || TOOL=/work/shared/tools/desktop
export BUILD ZELMO_DESKTOP=${ZELMO_DESKTOP:-/tmp/zelmo-live-traffic-$(id -u)}
trap '"$TOOL" stop >/dev/null 2>&1 || true' EXIT

"$TOOL" stop >/dev/null 2>&1 || true
origin=$("$TOOL" server --busy-account "1:${SIZES[0]}:10" | tail -1)
"$TOOL" client alice 1280x800 >/dev/null
pid=$(tail -1 "$ZELMO_DESKTOP/c/alice/pids")
[ -z "${PIN:-}" ] || taskset -a -cp "$PIN" "$pid" >/dev/null

# Sign in through the sign-in screen (fields where a 1280x800 screen has them), then keep the
# pointer off the chat list: a pointer over it holds the order.
sleep 2
"$TOOL" do alice mousemove --window %W 550 348 click 1 >/dev/null
"$TOOL" type alice 'alice@zelmo.test'
"$TOOL" do alice mousemove --window %W 550 413 click 1 >/dev/null
"$TOOL" type alice 'alice-pass-1'
"$TOOL" do alice key Return >/dev/null

ticks=$(getconf CLK_TCK)
cpu_ms() { awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$pid/stat"; }

# Whether the client's store holds a sync point: its first sync has ended.
synced() {
  local db
  db=$(find "$ZELMO_DESKTOP/c/alice/home" -name 'zelmo_v1.db' 2>/dev/null | head -1)
  [ -n "$db" ] && [ -n "$(sqlite3 "file:$db?mode=ro" "SELECT 1 FROM sync_meta WHERE key = 'last_sync_at'" 2>/dev/null)" ]
}

# Waits until the first sync has stored its point (SYNC_WAIT seconds at most, 180 by default: a quiet
# spell while the server works on the sync answer is no end of it) and then until the client's CPU
# use has settled.
settle() {
  local last now end=$((SECONDS + ${SYNC_WAIT:-180}))
  until synced; do
    [ $SECONDS -lt $end ] || { echo "the first sync did not end" >&2; break; }
    sleep 1
  done
  last=$(cpu_ms)
  for _ in $(seq 1 60); do
    sleep 2
    now=$(cpu_ms)
    [ $((now - last)) -lt 50 ] && return 0
    last=$now
  done
}

# Bob's messages: RATE a second, each to the next of his chats in turn. `send open` gives the busy
# account's first chat one message in ten; `send lift` sends it one message, so it tops Alice's list.
send() {
  python3 - "$origin" "$RATE" "$RUN_SECONDS" "${1:-}" <<'EOF'
import http.client, json, sys, time, urllib.parse
origin, rate, seconds, mode = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
u = urllib.parse.urlparse(origin)
conn = http.client.HTTPConnection(u.hostname, u.port)
def call(method, path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, "/api" + path, json.dumps(body) if body is not None else None, headers)
    r = conn.getresponse()
    data = r.read()
    body = json.loads(data) if data else None
    return r.status, (body.get("data", body) if isinstance(body, dict) else body)
_, login = call("POST", "/auth/login", {"email": "bob@zelmo.test", "password": "bob-pass-2", "os": "linux"})
token = login["token"]
_, chats = call("GET", "/chats", token=token)
ids = [c["id"] for c in chats if c.get("type") != 4]
# The busy account's first chat (Alice is in it), else any.
busy = sorted(c["id"] for c in chats if c.get("type") != 4 and c.get("name", "").startswith("\u041a\u0432\u0430\u0440\u0442\u0430\u043b "))
opened = busy[0] if busy else ids[0]
others = [i for i in ids if i != opened]
if mode == "lift":
    status, _ = call("POST", "/messages", {"chat_id": str(opened), "content": "Busy chat"}, token)
    sys.exit(0 if status == 201 else "send failed: %d" % status)
# Alice's least recently active chats first: each message lifts the chat at the bottom of her list.
oldest = [c["id"] for c in sorted(chats, key=lambda c: c.get("updated_at") or "") if c.get("type") != 4]
def target(n):
    if mode == "worst":
        return oldest[n % len(oldest)]
    if mode != "open":
        return ids[n % len(ids)]
    return opened if n % 10 == 0 else others[(n - n // 10 - 1) % len(others)]
start = time.monotonic()
n = 0
while True:
    due = start + n / rate
    now = time.monotonic()
    if now - start >= seconds:
        break
    if due > now:
        time.sleep(due - now)
    status, _ = call("POST", "/messages", {"chat_id": str(target(n)), "content": "Live message %d" % n}, token)
    if status != 201:
        sys.exit("send failed: %d" % status)
    n += 1
print("sent %d messages in %.1f s" % (n, time.monotonic() - start), file=sys.stderr)
EOF
}

rss_mib() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$pid/status"; }

# Prints the resident memory every RSS_EVERY seconds until stopped.
sample_rss() {
  local t=0
  while sleep "$RSS_EVERY"; do
    t=$((t + RSS_EVERY))
    echo "  rss after ${t} s: $(rss_mib) MiB"
  done
}

measure() {
  settle
  local before after idle rss0 sampler=""
  before=$(cpu_ms); sleep "$IDLE_SECONDS"; idle=$(( $(cpu_ms) - before ))
  rss0=$(rss_mib)
  if [ -n "${RSS_EVERY:-}" ]; then sample_rss & sampler=$!; fi
  before=$(cpu_ms); send "${2:-}"; after=$(cpu_ms)
  [ -z "$sampler" ] || kill "$sampler"
  echo "$1: $(( (after - before) / RUN_SECONDS )) ms CPU per second at $RATE messages/s (idle before: $(( idle / IDLE_SECONDS )) ms/s), RSS $rss0 -> $(rss_mib) MiB"
}

shot() { [ -z "${SHOTS:-}" ] || "$TOOL" shot alice "$SHOTS/$1.png" >/dev/null; }

if [ -z "${CHAT_ONLY:-}" ]; then
  measure "chat list shown"
  shot list
  measure "traffic_worst" worst
else
  settle
fi
# Lift Bob's first chat to the top of the list, open it in the right pane, then move the pointer
# over that pane.
send lift
sleep 2
"$TOOL" do alice mousemove --window %W 200 215 click 1 mousemove --window %W 750 300 >/dev/null
sleep 3
measure "a chat open" open
shot chat
