#!/usr/bin/env bash
# The real program in a real X server with a window manager: first size, minimum size,
# waking the running copy, and quitting through the window's close button.
# Usage: window_under_x11.sh <bin dir>   (run under xvfb-run with a 1280x800 screen)
set -u
bin="$1"
root=$(mktemp -d)
trap 'kill $app_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

fail() { echo "FAIL: $*"; echo "--- program output:"; cat "$root/app.log"; exit 1; }

openbox >/dev/null 2>&1 & wm_pid=$!
"$bin/Sorvantine" >"$root/app.log" 2>&1 & app_pid=$!

win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Sorvantine$' | head -1)
[ -n "$win" ] || fail "the window did not appear"

# A plain start draws without GL: no software rasteriser (Mesa's DRI/gallium driver and
# its LLVM, some 50 MB and a handful of threads) is mapped once the desk is shown.
for _ in $(seq 1 100); do grep -q "主窗口已显示" "$root/app.log" 2>/dev/null && break; sleep 0.1; done
gl=$(grep -oE '/[^ ]*\.so[^ ]*' "/proc/$app_pid/maps" | sort -u | grep -iE 'libLLVM|gallium|_dri\.so|swrast' || true)
[ -z "$gl" ] || fail "a plain start mapped a GL driver: $gl"

geometry() { xdotool getwindowgeometry --shell "$win"; }
eval "$(geometry)"
[ "$WIDTH" = 1150 ] && [ "$HEIGHT" = 700 ] || fail "first size ${WIDTH}x${HEIGHT}, expected 1150x700"
[ "$X" -ge 60 ] && [ "$X" -le 70 ] || fail "not centred horizontally (x=$X)"

# The window cannot be made smaller than its first size.
# (Polls the geometry a while: the window manager applies the request asynchronously.)
xdotool windowsize "$win" 800 500
for _ in $(seq 1 30); do
  eval "$(geometry)"
  [ "$WIDTH" -ge 1150 ] && [ "$HEIGHT" -ge 700 ] || fail "shrunk to ${WIDTH}x${HEIGHT}"
done

# A second copy wakes the minimised first one and ends at once with status 0.
xdotool windowminimize --sync "$win"
start=$(date +%s%N)
"$bin/Sorvantine" >"$root/second.log" 2>&1
rc=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$rc" = 0 ] || fail "second copy ended with $rc"
[ "$elapsed_ms" -lt 1000 ] || fail "second copy took ${elapsed_ms} ms"
grep -q "Sorvantine已在运行，正在唤醒现有窗口。" "$root/second.log" || fail "no wake-up log line"
timeout 5 xdotool search --sync --onlyvisible --name '^Sorvantine$' >/dev/null || fail "first window not shown again"

# Closing the window runs the exit sequence and ends the process.
xdotool windowactivate --sync "$win" key alt+F4
for _ in $(seq 1 100); do kill -0 $app_pid 2>/dev/null || break; xdotool search --name '^Sorvantine$' >/dev/null 2>&1; done
timeout 10 tail --pid=$app_pid -f /dev/null
wait $app_pid; rc=$?
[ "$rc" = 0 ] || fail "the program ended with $rc after closing"
echo "1 passed, 0 failed"
