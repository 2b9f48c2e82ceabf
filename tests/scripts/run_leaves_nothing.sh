#!/usr/bin/env bash
# scripts/run without a display ends everything it started: when the client ends by itself and
# when the script is interrupted. Every process it starts inherits a marker in its environment;
# afterwards no process may still carry it, and the run's temporary directory is as empty as before.
set -u
ROOT=$1
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

leftovers() {
  local mark=$1 found="" env pid
  for env in $(grep -lzx "ZELMO_RUN_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${env#/proc/}; pid=${pid%/environ}
    [ "$pid" = "$BASHPID" ] && continue
    found="$found $pid:$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
  echo "$found"
}

run_script() {  # mark, client command, then what to do with the running script
  local mark=$1 client=$2 action=$3
  cat >"$WORK/client-$mark" <<CLIENT
#!/bin/sh
echo \$\$ >"$WORK/started-$mark"
$client
CLIENT
  chmod +x "$WORK/client-$mark"
  mkdir -m 700 "$WORK/tmp-$mark"
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS ZELMO_RUN_MARK="$mark" ZELMO_RUN_SKIP_BUILD=1 \
    BUILD_DIR="$BUILD" ZELMO_CLIENT="$WORK/client-$mark" ZELMO_DEVSERVER_PORT=0 ZELMO_DEVSERVER_DATA="$WORK/data-$mark" \
    TMPDIR="$WORK/tmp-$mark" "$ROOT/scripts/run" >"$WORK/log-$mark" 2>&1 &
  local script=$!
  for _ in $(seq 300); do [ -f "$WORK/started-$mark" ] && break; sleep 0.1; done
  [ -f "$WORK/started-$mark" ] || { echo "client never started ($mark)"; cat "$WORK/log-$mark"; return 1; }
  # The search sees the run while it is on: the script, the client, the display, the bus.
  [ -n "$(leftovers "$mark")" ] || { echo "the marker search finds nothing ($mark)"; kill -TERM "$script"; return 1; }
  if [ "$action" = interrupt ]; then
    sleep 1
    kill -TERM "$script"
  fi
  wait "$script"
  sleep 1
  local left
  left=$(leftovers "$mark")
  if [ -n "$left" ]; then
    echo "processes left after the run ($mark):$left"
    cat "$WORK/log-$mark"
    return 1
  fi
  left=$(find "$WORK/tmp-$mark" -mindepth 1 -maxdepth 1)
  if [ -n "$left" ]; then
    echo "left in the temporary directory after the run ($mark):" $left
    return 1
  fi
  echo "nothing left ($mark)"
}

status=0
run_script "ends-$$" "sleep 2" wait || status=1
run_script "interrupted-$$" "sleep 60" interrupt || status=1
exit $status
