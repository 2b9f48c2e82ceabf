# Sourced by the bench scripts that take the account size. CHATS holds one size (the busy
# account's chats) or several ("1000 10000", the default). With several, `run_each_size SCRIPT
# ARGS…` runs the script once per size, keeps each run's output in $SIZES_OUT/<size> for the caller
# to print side by side, and succeeds; with one size it fails and the caller measures that size.
SIZES=(${CHATS:-1000 10000})
run_each_size() {
  [ ${#SIZES[@]} -gt 1 ] || return 1
  local script=$1; shift
  SIZES_OUT=$(mktemp -d /tmp/zelmo-sizes.XXXXXX); trap 'rm -rf "$SIZES_OUT"' EXIT
  for n in "${SIZES[@]}"; do
    echo "== $n chats"
    CHATS=$n "$script" "$@" | tee "$SIZES_OUT/$n"
  done
}
