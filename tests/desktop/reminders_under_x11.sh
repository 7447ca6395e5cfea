#!/usr/bin/env bash
# The personal reminders' minute poll against a real window manager: a window holding
# the reminder scope (the probe, with the fake service and virtual time moved on
# command) polls while it is in front, stops when the window manager minimises it or
# another program (xcalc) takes the focus, and polls again once it is activated.
# Usage: reminders_under_x11.sh <bin dir>   (run under xvfb-run with a 1280x800 screen)
set -u
bin="$1"
root=$(mktemp -d)
app_pid=""; other_pid=""; wm_pid=""
trap 'exec 3>&- 2>/dev/null; kill $app_pid $other_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
log="$root/app.log"

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$log"; exit 1; }
# Polls (the window manager and the program answer asynchronously): up to 10 s.
eventually() { for _ in $(seq 1 200); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
said() { grep -q "^$1" "$log"; }
state_is() { echo state >&3; sleep 0.05; [ "$(grep '^state' "$log" | tail -1)" = "state $1" ]; }
# Moves virtual time on and prints the requests of each count so far.
advanced() {
    local before; before=$(grep -c '^advanced' "$log")
    echo "advance $1" >&3
    eventually "[ \$(grep -c '^advanced' '$log') -gt $before ]" || fail "advance $1 did not answer"
    grep '^advanced' "$log" | tail -1 | cut -d' ' -f2-
}

openbox >/dev/null 2>&1 & wm_pid=$!
xcalc -geometry +900+450 >/dev/null 2>&1 & other_pid=$!
other=$(timeout 30 xdotool search --sync --onlyvisible --class xcalc | head -1)
[ -n "$other" ] || fail "xcalc did not appear"

mkfifo "$root/commands"
"$bin/reminder_probe" <"$root/commands" >"$log" 2>&1 & app_pid=$!
exec 3>"$root/commands"
eventually 'said ready' || fail "the probe did not become ready"
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^SorvantineReminders$' | head -1)
[ -n "$win" ] || fail "no reminder window"

# --- in front: loaded once, then every minute
xdotool windowactivate --sync "$win"
eventually "state_is 'active=1 polling=1'" || fail "not polling with the window in front: $(grep ^state "$log" | tail -1)"
start=$(advanced 0)
[ "$start" = "1 1" ] || fail "loaded $start at activation, expected 1 1"
[ "$(advanced 60000)" = "2 2" ] || fail "no poll after a minute in front"

# --- minimised by the window manager: the poll stops
xdotool windowminimize --sync "$win"
eventually "state_is 'active=0 polling=0'" || fail "still polling while minimised: $(grep ^state "$log" | tail -1)"
[ "$(advanced 180000)" = "2 2" ] || fail "requests while minimised: $(grep ^advanced "$log" | tail -1)"

# --- activated again: a refresh at once and the poll restarts
xdotool windowactivate --sync "$win"
eventually "state_is 'active=1 polling=1'" || fail "the poll did not restart after activation: $(grep ^state "$log" | tail -1)"
[ "$(advanced 0)" = "3 3" ] || fail "no refresh on activation: $(grep ^advanced "$log" | tail -1)"
[ "$(advanced 60000)" = "4 4" ] || fail "no poll a minute after activation"

# --- another program takes the focus: the poll stops; back: it restarts
xdotool windowactivate --sync "$other"
eventually "state_is 'active=0 polling=0'" || fail "still polling behind xcalc: $(grep ^state "$log" | tail -1)"
[ "$(advanced 120000)" = "4 4" ] || fail "requests behind xcalc: $(grep ^advanced "$log" | tail -1)"
xdotool windowactivate --sync "$win"
eventually "state_is 'active=1 polling=1'" || fail "the poll did not restart after the focus came back"
[ "$(advanced 60000)" = "6 6" ] || fail "expected the refresh on focus and one poll: $(grep ^advanced "$log" | tail -1)"
echo "1 passed, 0 failed"
