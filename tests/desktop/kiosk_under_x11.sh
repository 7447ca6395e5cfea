#!/usr/bin/env bash
# Global hot keys and the writing lock's kiosk mode in a real X server with a window
# manager (xcalc stands for another program: xclock never takes the focus): the boss
# key while another program has the focus, the kiosk presentation
# (frameless, screen-sized, on top, the keyboard held: Alt+Tab cannot leave, Ctrl+Q is
# swallowed), the exact restore, and a program killed while locked that leaves nothing
# held. A screenshot of the locked window goes to <build>/shots/.
# Usage: kiosk_under_x11.sh <bin dir>   (run under xvfb-run with a 1280x800 screen)
set -u
bin="$1"
shots="$(cd "$bin/.." && pwd)/shots"
mkdir -p "$shots"
root=$(mktemp -d)
app_pid=""; clock_pid=""; wm_pid=""
trap 'exec 3>&- 2>/dev/null; kill $app_pid $clock_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$root/app.log"; exit 1; }
# Polls (the window manager and the program answer asynchronously): up to 10 s.
eventually() { for _ in $(seq 1 200); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
said() { grep -q "^$1" "$root/app.log"; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
main_window() { xdotool search --onlyvisible --name '^Sorvantine$' 2>/dev/null | head -1; }
net_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
extents() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //'; }

openbox >/dev/null 2>&1 & wm_pid=$!
xcalc -geometry +900+450 >/dev/null 2>&1 & clock_pid=$!
clock=$(timeout 30 xdotool search --sync --onlyvisible --class xcalc | head -1)
[ -n "$clock" ] || fail "xcalc did not appear"

mkfifo "$root/commands"
"$bin/kiosk_probe" <"$root/commands" >"$root/app.log" 2>&1 & app_pid=$!
exec 3>"$root/commands"
eventually 'said ready' || fail "the program did not become ready"
win=$(main_window)
[ -n "$win" ] || fail "no main window"

# --- the boss key reaches the program while xcalc has the focus
# The program's own window may still be taking the focus it was shown with: ask again
# until xcalc holds it.
activate_clock() { xdotool windowactivate "$clock" 2>/dev/null; sleep 0.05; active_is "$clock"; }
eventually activate_clock || fail "xcalc did not take the focus"
xdotool key ctrl+b
eventually "net_state $win | grep -q _NET_WM_STATE_HIDDEN" || fail "Ctrl+B did not minimise the window"
xdotool key ctrl+b
eventually "! net_state $win | grep -q _NET_WM_STATE_HIDDEN" || fail "Ctrl+B did not restore the window"

# --- kiosk mode on
xdotool windowactivate --sync "$win"
eventually "active_is $win" || fail "the window did not take the focus"
eval "$(xdotool getwindowgeometry --shell "$win")"
before="$X,$Y ${WIDTH}x$HEIGHT"
before_extents=$(extents "$win")
[ "$before_extents" != "0, 0, 0, 0" ] || fail "the window had no frame to begin with"
echo enable >&3
eventually 'said enabled' || fail "enable did not answer: $(grep ^failed "$root/app.log")"
win=$(main_window)
locked_geometry() { eval "$(xdotool getwindowgeometry --shell "$win")"; [ "$X,$Y ${WIDTH}x$HEIGHT" = "0,0 1280x800" ]; }
eventually locked_geometry || fail "not screen-sized while locked: $X,$Y ${WIDTH}x$HEIGHT"
eventually "net_state $win | grep -q _NET_WM_STATE_ABOVE" || fail "not on top while locked: $(net_state "$win")"
eventually "[ \"\$(extents $win)\" = '0, 0, 0, 0' ]" || fail "still framed while locked: $(extents "$win")"
import -window root "$shots/writing_lock_desktop_kiosk_light.png" 2>/dev/null

# Alt+Tab cannot reach xcalc; Ctrl+Q is swallowed and only logged. Each check is
# followed by Ctrl+Q: once the program has logged it, every key before it has been
# delivered too (to the program holding the keyboard, not the window manager).
swallowed() { [ "$(grep -c '拦截了热键: Ctrl + Q' "$root/app.log")" -ge "$1" ]; }
xdotool key alt+Tab ctrl+q
eventually "swallowed 1" || fail "Ctrl+Q was not swallowed"
active_is "$win" || fail "Alt+Tab left the locked window for $(xdotool getactivewindow)"
kill -0 $app_pid || fail "Ctrl+Q ended the program"
xdotool key ctrl+b ctrl+q
eventually "swallowed 2" || fail "the second Ctrl+Q was not swallowed"
net_state "$win" | grep -q _NET_WM_STATE_HIDDEN && fail "the boss key minimised the locked window"

# Another window of the program opened while locked comes above the locked window and
# takes the keys (the grab follows it); back to the locked window, the grab goes with it.
echo second >&3
second=$(timeout 10 xdotool search --sync --onlyvisible --name '^SorvantineSecond$' | head -1)
[ -n "$second" ] || fail "the second window did not appear"
eventually "net_state $second | grep -q _NET_WM_STATE_ABOVE" || fail "the second window is not above: $(net_state "$second")"
eventually "active_is $second" || fail "the second window did not take the focus"
# The program hears of the focus after the window manager gives it.
has_focus() { eventually "echo focus >&3; said 'focus $1'"; }
has_focus SorvantineSecond || fail "the program did not see the second window's focus"
xdotool type --delay 20 abc
xdotool key ctrl+q
eventually "swallowed 3" || fail "Ctrl+Q was not swallowed over the second window"
echo read >&3
eventually "said 'text abc'" || fail "the second window did not get the keys: $(grep ^text "$root/app.log")"
echo close >&3
eventually "! xdotool search --onlyvisible --name '^SorvantineSecond$' >/dev/null 2>&1" || fail "the second window did not close"
eventually "active_is $win" || fail "the locked window did not take the focus back"
xdotool key alt+Tab ctrl+q
eventually "swallowed 4" || fail "the keys did not come back to the locked window"
active_is "$win" || fail "Alt+Tab left the locked window after the second window closed"

# --- kiosk mode off: the exact geometry and the frame come back, Alt+Tab works again
echo disable >&3
eventually 'said disabled' || fail "disable did not answer: $(grep ^failed "$root/app.log")"
win=$(main_window)
restored() { eval "$(xdotool getwindowgeometry --shell "$win")"; [ "$X,$Y ${WIDTH}x$HEIGHT" = "$before" ]; }
eventually restored || { echo geometry >&3; sleep 0.5; fail "geometry $X,$Y ${WIDTH}x$HEIGHT after unlocking, expected $before; $(net_state "$win"); $(grep ^geometry "$root/app.log")"; }
eventually "[ \"\$(extents $win)\" = '$before_extents' ]" || fail "frame $(extents "$win") after unlocking, expected $before_extents"
net_state "$win" | grep -q -e _NET_WM_STATE_ABOVE -e _NET_WM_STATE_FULLSCREEN && fail "still on top or full screen: $(net_state "$win")"
xdotool windowactivate --sync "$win"
xdotool key alt+Tab
eventually "active_is $clock" || fail "Alt+Tab did not reach xcalc after unlocking"

# --- killed while locked: the grab dies with the process
xdotool windowactivate --sync "$win"
echo enable >&3
eventually "[ \$(grep -c ^enabled '$root/app.log') -ge 2 ]" || fail "second enable did not answer"
kill -9 $app_pid; wait $app_pid 2>/dev/null; app_pid=""
xdotool windowactivate --sync "$clock"
eventually "active_is $clock" || fail "xcalc could not take the focus after the program was killed"
xdotool key alt+Tab >/dev/null 2>&1
echo "1 passed, 0 failed"
