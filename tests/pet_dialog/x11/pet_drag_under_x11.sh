#!/usr/bin/env bash
# The floating pet dragged with the real pointer in a real window under a window manager:
# the probe's pet is pressed, moved in steps and released by xdotool; the stored ratios
# follow the drop, survive a resize of the window, and a drop near the left edge tucks the
# pet to the edge ("edge", left, x 0) as a 44-px strip.
# Usage: pet_drag_under_x11.sh <bin dir>   (run under xvfb-run with a 1280x800 screen)
set -u
bin="$1"
root=$(mktemp -d)
app_pid=""; wm_pid=""
trap 'exec 3>&- 2>/dev/null; kill $app_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
log="$root/app.log"

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$log"; exit 1; }
# Polls (the window manager and the program answer asynchronously): up to 10 s.
eventually() { for _ in $(seq 1 200); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
said() { grep -q "^$1" "$log"; }
saves() { grep -c '^saved' "$log"; }
# Asks where the pet is; sets PX PY PW PH EDGE RX RY.
where() {
    local before; before=$(grep -c '^pet ' "$log")
    echo where >&3
    eventually "[ \$(grep -c '^pet ' '$log') -gt $before ]" || fail "where did not answer"
    read -r _ PX PY PW PH edge ratio RY <<<"$(grep '^pet ' "$log" | tail -1)"
    EDGE=${edge#edge=}; RX=${ratio#ratio=}
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.01) }'; }
# Presses the pet's middle, moves the pointer by dx dy in ten steps, releases.
drag() {
    local sx=$((PX + PW / 2)) sy=$((PY + PH / 2)) i
    xdotool mousemove --sync "$sx" "$sy"
    sleep 0.1
    xdotool mousedown 1
    for i in $(seq 1 10); do
        xdotool mousemove --sync $((sx + $1 * i / 10)) $((sy + $2 * i / 10))
        sleep 0.03
    done
    sleep 0.1
    xdotool mouseup 1
}

openbox >/dev/null 2>&1 & wm_pid=$!
sleep 0.5
mkfifo "$root/commands"
"$bin/pet_drag_probe" <"$root/commands" >"$log" 2>&1 & app_pid=$!
exec 3>"$root/commands"
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^SorvantinePet$' | head -1)
[ -n "$win" ] || fail "no pet window"
xdotool windowactivate --sync "$win"
eventually 'said ready' || fail "the pet was not shown"
sleep 0.3

# --- a drag to the middle of the window: the stored ratios are where the pet was dropped
where
[ "$EDGE" = 0 ] && [ "$PW" = 80 ] || fail "expected the whole pet at first: $(grep '^pet ' "$log" | tail -1)"
startx=$PX; starty=$PY
count=$(saves)
drag -400 -150
eventually "[ \$(saves) -gt $count ]" || fail "the drag stored nothing"
read -r _ mode right x y <<<"$(grep '^saved' "$log" | tail -1)"
[ "$mode" = shown ] || fail "a drop mid-window stored $mode"
where
[ $((startx - PX)) -ge 390 ] && [ $((startx - PX)) -le 410 ] || fail "the pet moved $((startx - PX)) px left, expected 400"
[ $((starty - PY)) -ge 140 ] && [ $((starty - PY)) -le 160 ] || fail "the pet moved $((starty - PY)) px up, expected 150"
near "$x" "$RX" && near "$y" "$RY" || fail "stored $x $y, but the pet stands at $RX $RY"

# --- the window made larger by the window manager: the pet keeps its ratios
xdotool windowsize --sync "$win" 1100 740
sleep 0.5
where
near "$x" "$RX" && near "$y" "$RY" || fail "after a resize the pet stands at $RX $RY, stored $x $y"

# --- a drop 10 px from the left edge: tucked to the left edge
count=$(saves)
eval "$(xdotool getwindowgeometry --shell "$win")"
drag $((X + 10 - PX)) 0
eventually "[ \$(saves) -gt $count ]" || fail "the edge drag stored nothing"
read -r _ mode right x y <<<"$(grep '^saved' "$log" | tail -1)"
[ "$mode" = edge ] && [ "$right" = right=0 ] || fail "a drop by the left edge stored $mode $right"
near "$x" 0 || fail "edge x $x, expected 0"
where
[ "$EDGE" = 1 ] && [ "$PW" = 44 ] || fail "expected a 44-px strip: $(grep '^pet ' "$log" | tail -1)"
echo "1 passed, 0 failed"
