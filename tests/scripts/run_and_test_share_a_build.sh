#!/usr/bin/env bash
# scripts/test after scripts/run (and the other way round) in one clone builds only what the first
# left unbuilt: both configure the same folder alike, so every command that builds the client and
# the stand-in server is the same in both. Neither build is run: cmake --build records the commands
# ninja would run instead, and ctest does nothing.
set -u
ROOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

REAL_CMAKE=$(command -v cmake)
mkdir -p "$WORK/bin"
cat >"$WORK/bin/cmake" <<SHIM
#!/usr/bin/env bash
if [ "\$1" = --build ]; then
  dir=\$2; shift 2; targets=()
  while [ \$# -gt 0 ]; do
    case \$1 in
      --target) shift; while [ \$# -gt 0 ] && [ "\${1#-}" = "\$1" ]; do targets+=("\$1"); shift; done ;;
      *) shift ;;
    esac
  done
  n=\$(ls "$WORK"/commands-* 2>/dev/null | wc -l)
  ninja -C "\$dir" -t commands "\${targets[@]}" | sort >"$WORK/commands-\$n"
  printf '%s\n' "\${targets[@]}" >"$WORK/targets-\$n"
  exit 0
fi
exec "$REAL_CMAKE" "\$@"
SHIM
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/ctest"
chmod +x "$WORK/bin/cmake" "$WORK/bin/ctest"

# No display and no bus are needed: the client is a program that ends at once.
env PATH="$WORK/bin:$PATH" BUILD_DIR="$WORK/build" DISPLAY=:none DBUS_SESSION_BUS_ADDRESS=disabled: \
  ZELMO_CLIENT=true HOME="$WORK/home" ZELMO_DEVSERVER_DATA="$WORK/data" \
  "$ROOT/scripts/run" >"$WORK/run.log" 2>&1 || { echo "scripts/run failed"; cat "$WORK/run.log"; exit 1; }
env PATH="$WORK/bin:$PATH" BUILD_DIR="$WORK/build" HOME="$WORK/home" \
  "$ROOT/scripts/test" >"$WORK/test.log" 2>&1 || { echo "scripts/test failed"; cat "$WORK/test.log"; exit 1; }
[ -s "$WORK/commands-0" ] && [ -s "$WORK/commands-1" ] || { echo "no build was asked for"; exit 1; }
echo "scripts/run builds: $(tr '\n' ' ' <"$WORK/targets-0")($(wc -l <"$WORK/commands-0") commands)"
echo "scripts/test builds: all ($(wc -l <"$WORK/commands-1") commands)"

# What scripts/test's configuration would run for the run's targets: it must be what the run ran.
mapfile -t run_targets <"$WORK/targets-0"
ninja -C "$WORK/build" -t commands "${run_targets[@]}" | sort >"$WORK/again"
changed=$(comm -23 "$WORK/commands-0" "$WORK/again" | wc -l)
missing=$(comm -23 "$WORK/commands-0" "$WORK/commands-1" | wc -l)
if [ "$changed" -ne 0 ] || [ "$missing" -ne 0 ]; then
  echo "$changed of the run's $(wc -l <"$WORK/commands-0") commands differ under scripts/test's configuration, for example:"
  comm -23 "$WORK/commands-0" "$WORK/again" | head -2 | cut -c1-300
  exit 1
fi
echo "scripts/test runs every command of scripts/run unchanged: nothing built by one is built again by the other"
