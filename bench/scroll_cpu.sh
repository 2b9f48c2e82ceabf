#!/usr/bin/env bash
# The client's CPU time while a chat is scrolled by the wheel: the stand-in server with a long
# history in chat 1, a real client on a virtual desktop signed in as Alice with the chat open,
# 60 wheel steps a second towards older messages for about 10 seconds. Prints the client's CPU
# milliseconds per second of scrolling, read from /proc/<pid>/stat before and after.
#
#   BUILD=build-release bench/scroll_cpu.sh [history=1000] [steps=600] [direction=up|down|both|stream|still]
#
# `stream` scrolls nothing: Bob sends 100 messages a second into the open chat for steps/60 seconds.
# Use a Release build. Needs what tools/desktop needs (Xvfb, xdotool, dbus, gnome-keyring).
# SCROLL_CPU_PERF=file also records a profile of the client while it scrolls (perf record -g);
# SCROLL_CPU_SHOT=file.png takes a screenshot at the end. SCROLL_CPU_PAINTS=1 also counts the
# paints of the message list, of the chat's layer behind it and of row pictures (a debug category,
# off otherwise). SCROLL_CPU_PERF_HZ and SCROLL_CPU_PERF_CALLS (fp, or dwarf for Qt's own frames)
# tune the profile. SCROLL_CPU_LOG=file keeps the client's output.
# SCROLL_CPU_CALLGRIND=file counts the client's instructions instead, a figure the machine's load
# does not move: the client runs under callgrind, counting only while it scrolls, with 4 steps a
# second so that each has a paint of its own; it prints the instructions per step. Direction
# `still` scrolls nothing for as long: what the window's own timers (a cursor's blink) cost.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
: "${BUILD:=$here/build-release}"
BUILD=$(cd "$BUILD" && pwd)
export BUILD
desktop=${DESKTOP_TOOL:-/work/shared/tools/desktop}
export ZELMO_DESKTOP=${ZELMO_DESKTOP:-/tmp/zelmo-scroll-cpu-$$}
history=${1:-1000}
steps=${2:-600}
direction=${3:-up}
size=1280x800

callgrind=${SCROLL_CPU_CALLGRIND:-}
slow=1   # the sign-in's waits, times this
delay=16 # ms between wheel steps
wrapped=
cleanup() {
  "$desktop" stop >/dev/null 2>&1 || true
  [ -z "$wrapped" ] || rm -rf "$wrapped"
}
trap cleanup EXIT
if [ -n "$callgrind" ]; then
  callgrind=$(realpath -m "$callgrind")
  slow=4
  delay=250
  # tools/desktop starts $BUILD/host/zelmo: a build whose client starts under callgrind.
  wrapped=$(mktemp -d)
  mkdir -p "$wrapped/host" "$wrapped/devserver"
  ln -s "$BUILD/devserver/devserver" "$wrapped/devserver/devserver"
  printf '#!/bin/sh\nexec valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=%q %q "$@"\n' \
    "$callgrind" "$BUILD/host/zelmo" > "$wrapped/host/zelmo"
  chmod +x "$wrapped/host/zelmo"
  export BUILD=$wrapped
fi
[ -n "${SCROLL_CPU_PAINTS:-}" ] && export QT_LOGGING_RULES='zelmo.paint.chat.debug=true'

"$desktop" server --history "$history" >/dev/null
"$desktop" client alice "$size" >/dev/null
. "$ZELMO_DESKTOP/c/alice/env"
pid=$(tail -1 "$ZELMO_DESKTOP/c/alice/pids")
case "$(cat "/proc/$pid/comm")" in zelmo | callgrind*) ;; *) echo "scroll_cpu: no client process" >&2; exit 1 ;; esac
x() { DISPLAY=$DISPLAY xdotool "$@"; }

# Sign in, then open chat 1 (Old Town, the newest in the list; the chat opens in the right pane).
sleep $((2 * slow))
x mousemove --window "$W" 550 328 click 1
x type --delay $((10 * slow)) 'alice@zelmo.test'
x mousemove --window "$W" 550 393 click 1
x type --delay $((10 * slow)) 'alice-pass-1'
x key Return
sleep $((5 * slow))
x mousemove --window "$W" 200 215 click 1
sleep $((4 * slow))
# The pointer over the message list; let the first pages settle.
x mousemove --window "$W" 750 400
sleep $((3 * slow))

cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
profiler=
if [ -n "${SCROLL_CPU_PERF:-}" ]; then
  perf record -q -F ${SCROLL_CPU_PERF_HZ:-499} --call-graph ${SCROLL_CPU_PERF_CALLS:-fp} -o "$SCROLL_CPU_PERF" -p "$pid" >/dev/null 2>&1 &
  profiler=$!
  sleep 1
fi
log=$ZELMO_DESKTOP/c/alice/log
logBefore=$(wc -l < "$log")
before=$(cpu)
if [ -n "$callgrind" ]; then
  callgrind_control -z "$pid" >/dev/null 2>&1
  callgrind_control -i on "$pid" >/dev/null 2>&1
fi
start=$(date +%s.%N)
case "$direction" in
up) x click --repeat "$steps" --delay "$delay" 4 ;;
down) x click --repeat "$steps" --delay "$delay" 5 ;;
both) x click --repeat $((steps / 2)) --delay "$delay" 4; x click --repeat $((steps / 2)) --delay "$delay" 5 ;;
still) sleep "$(awk -v n="$steps" -v d="$delay" 'BEGIN { print n * d / 1000 }')" ;;
stream)
  python3 - "$(cat "$ZELMO_DESKTOP/server/origin")" "$steps" <<'EOF'
import http.client, json, sys, time, urllib.parse
u = urllib.parse.urlparse(sys.argv[1])
count = int(sys.argv[2]) * 100 // 60
conn = http.client.HTTPConnection(u.hostname, u.port)
def call(method, path, body, token=None):
    headers = {"Content-Type": "application/json", **({"Authorization": "Bearer " + token} if token else {})}
    conn.request(method, "/api" + path, json.dumps(body), headers)
    r = conn.getresponse()
    data = json.loads(r.read() or b"null")
    return r.status, data.get("data", data) if isinstance(data, dict) else data
_, login = call("POST", "/auth/login", {"email": "bob@zelmo.test", "password": "bob-pass-2", "os": "linux"})
start = time.monotonic()
for n in range(count):
    time.sleep(max(0, start + n / 100 - time.monotonic()))
    status, _ = call("POST", "/messages", {"chat_id": "1", "content": "Live message %d" % n}, login["token"])
    if status != 201:
        sys.exit("send failed: %d" % status)
EOF
  ;;
esac
end=$(date +%s.%N)
sleep "$(awk -v s="$slow" 'BEGIN { print 0.5 * s }')" # the last frames
after=$(cpu)
if [ -n "$callgrind" ]; then
  callgrind_control -i off "$pid" >/dev/null 2>&1
  callgrind_control -d "$pid" >/dev/null 2>&1
  sleep 1
  counted=$(ls -t "$callgrind".* | head -1)
  callgrind_annotate "$counted" 2>/dev/null | awk -v n="$steps" -v f="$counted" '/PROGRAM TOTALS/ {
    gsub(",", "", $1); printf "%d steps: %d instructions = %.3f M per step (%s)\n", n, $1, $1 / n / 1e6, f }'
  exit 0
fi
logAfter=$(wc -l < "$log")
if [ -n "$profiler" ]; then kill -INT "$profiler"; wait "$profiler" || true; fi
if [ -n "${SCROLL_CPU_LOG:-}" ]; then cp "$log" "$SCROLL_CPU_LOG"; fi
if [ -n "${SCROLL_CPU_SHOT:-}" ]; then "$desktop" shot alice "$SCROLL_CPU_SHOT" >/dev/null; fi
what="wheel steps"; events=$steps
[ "$direction" = stream ] && { what=messages; events=$((steps * 100 / 60)); }
awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v hz="$hz" -v n="$events" -v what="$what" 'BEGIN {
  secs = e - s; ms = (a - b) * 1000 / hz
  printf "%s %d in %.2f s (%.1f/s); client CPU %.0f ms = %.0f ms CPU per second\n", what, n, secs, n / secs, ms, ms / secs
}'
if [ -n "${SCROLL_CPU_PAINTS:-}" ]; then
  # Lines "zelmo.paint.chat: list QRect(x,y wxh)": paints a second and the pixels they cover.
  sed -n "$((logBefore + 1)),${logAfter}p" "$log" | awk -v secs="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" '
    /zelmo.paint.chat: / { split($0, r, /[ x)]+/); n[$2]++; px[$2] += r[length(r) - 2] * r[length(r) - 1] }
    END { for (k in n) printf "%s: %.1f paints/s, %.0f kpx/s\n", k, n[k] / secs, px[k] / secs / 1000 }'
fi
