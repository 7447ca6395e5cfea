#!/usr/bin/env bash
# Writing time against a real window manager: minimising the window stops the writing
# time at once (no poll has to notice it), restoring it lets time count again within
# about a second, after the next activity.
# Usage: writing_time_under_x11.sh <bin dir>   (run under xvfb-run)
set -u
bin="$1"
root=$(mktemp -d)
app_pid=""; wm_pid=""
trap 'exec 3>&- 2>/dev/null; kill $app_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$root/app.log"; exit 1; }
# Polls (the window manager and the program answer asynchronously): up to 10 s, or
# the number of 50 ms rounds given.
eventually() { for _ in $(seq 1 "${2:-200}"); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
lines() { grep -c "^$1" "$root/app.log"; }
last_eligible() { grep '^eligible ' "$root/app.log" | tail -1 | cut -d' ' -f2; }
# The booked time of the program's answer to a "time" request.
booked() {
    local before; before=$(lines time)
    echo time >&3
    eventually "[ \$(lines time) -gt $before ]" || fail "no answer to time"
    grep '^time ' "$root/app.log" | tail -1 | cut -d' ' -f2
}
# Waits for n more 1 s polls of the program.
polls() { local before; before=$(lines poll); eventually "[ \$(lines poll) -ge $((before + $1)) ]" || fail "the program stopped polling"; }

openbox >/dev/null 2>&1 & wm_pid=$!
# A window mapped while openbox is still starting can stay unmapped: start the probe only
# once the window manager announces itself on the root window.
eventually 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "the window manager did not start"
mkfifo "$root/commands"
"$bin/writing_time_probe" <"$root/commands" >"$root/app.log" 2>&1 & app_pid=$!
exec 3>"$root/commands"
eventually 'grep -q ^ready "$root/app.log"' || fail "the program did not become ready"
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^SorvantineWritingTime$' | head -1)
[ -n "$win" ] || fail "no window"
xdotool windowactivate --sync "$win"
eventually '[ "$(last_eligible)" = 1 ]' || fail "the focused window did not make writing eligible"

# Writing: time accrues.
echo activity >&3
polls 2
t1=$(booked)
[ "$t1" -gt 0 ] || fail "no writing time booked while focused ($t1)"

# Minimise: the pause is published with the window manager's change, not by the poll.
polls_before=$(lines poll)
xdotool windowminimize "$win"
eventually '[ "$(last_eligible)" = 0 ]' || fail "minimising did not stop writing time"
[ "$(lines poll)" -le $((polls_before + 1)) ] || fail "the pause waited for the poll"
t2=$(booked)
polls 2
t3=$(booked)
[ "$t3" = "$t2" ] || fail "writing time grew while minimised: $t2 -> $t3"

# Restore: eligible again within about a second, and time counts after an activity.
xdotool windowactivate --sync "$win"
eventually '[ "$(last_eligible)" = 1 ]' 30 || fail "restoring did not resume writing time within 1.5 s"
echo activity >&3
polls 2
t4=$(booked)
[ "$t4" -gt "$t3" ] || fail "writing time did not grow after restoring: $t3 -> $t4"
echo "1 passed, 0 failed"
