#!/usr/bin/env bash
# The broadcaster in one process (voltaro-hub-loopback), voltaro-phone as the
# central in others, over the loopback socket.
#   two-process.sh HUB_PROGRAM PHONE_PROGRAM
set -euo pipefail
hub_program=$1
phone=$2

work=$(mktemp -d)
hub_pid=
cleanup() {
  if [[ -n "$hub_pid" ]]; then kill "$hub_pid" 2>/dev/null || true; wait "$hub_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- hub stdout" >&2; cat "$work/hub.out" >&2; echo "--- hub stderr" >&2; cat "$work/hub.err" >&2; exit 1; }

link_of() {  # the pairing link of 32 bytes of one character
  local secret
  secret=$(head -c 32 /dev/zero | tr '\0' "$1" | base64 -w0 | tr '+/' '-_')
  echo "voltaro://pair?secret=${secret}&name=Desk"
}
link=$(link_of '!')
other=$(link_of '"')
socket="$work/hub.socket"

"$hub_program" --link "$link" --socket "$socket" >"$work/hub.out" 2>"$work/hub.err" &
hub_pid=$!
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done
[[ -S "$socket" ]] || fail "the hub did not listen"
[[ $(stat -c %a "$socket") == 600 ]] || fail "the socket is not 0600"

accessories=()
for i in $(seq 1 30); do accessories+=(--accessory "keyboard:40:-:-:-:Keyboard-$i"); done
# The link comes on standard input here and from a file below, never on a command line.
answer=$(printf '%s\n' "$link" | "$phone" send-report --link - --socket "$socket" --device iPad \
  --reading 50:charging:10 --accessories-age 30 "${accessories[@]}") || fail "the report was refused: $answer"
[[ "$answer" == '{"result": 0}' ]] || fail "unexpected answer $answer"
# The hub prints the report as it takes it, before the answer; its output may lag.
for _ in $(seq 100); do grep -q '"report": {"device": "ipad"' "$work/hub.out" && break; sleep 0.05; done
grep -q '"report": {"device": "ipad"' "$work/hub.out" || fail "the report did not reach the hub"

set +e
answer=$("$phone" send-report --link "$link" --sealed-with "$other" --socket "$socket" --device iPhone)
status=$?
set -e
[[ $status == 3 && "$answer" == '{"result": 3, "meaning": "write not permitted"}' ]] || fail "a report of another secret got $status $answer"
grep -q "Ignoring a report: it doesn't open with this pairing's key" "$work/hub.err" || fail "the refused report was not logged"

(umask 077; printf '%s\n' "$link" >"$work/link")
family=$("$phone" read family --link-file "$work/link" --socket "$socket") || fail "the family read failed"
count=$(python3 -c 'import json,sys; print(len(json.loads(sys.argv[1])["accessories"]["ipad"]["accessories"]))' "$family") \
  || fail "the family is not JSON: $family"
(( count >= 20 )) || fail "the family carried $count accessories"

reading=$("$phone" watch --count 1 --timeout 5 --link "$link" --socket "$socket") || fail "no reading notification"
[[ "$reading" == '{"time": '*'"reading": '* ]] || fail "unexpected reading $reading"

if "$phone" read reading --link "$other" --socket "$socket" 2>/dev/null; then fail "another link found the service"; fi
echo "two processes: ok"
