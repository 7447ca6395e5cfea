#!/usr/bin/env bash
# The real program that cannot start, in a real X server with a window manager: a
# message box above every window with the reason and the folder, a non-zero exit once
# it is closed, and the files exactly as they were found. A screenshot of each box goes
# to <build>/shots/ for a person to look at.
# Usage: startup_failure_under_x11.sh <bin dir>   (run under xvfb-run, access control off)
set -u
bin="$1"
shots="$(cd "$bin/.." && pwd)/shots"
mkdir -p "$shots"
root=$(mktemp -d)
chmod 755 "$root"
app_pid=""
trap 'kill $app_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
unset QT_QPA_PLATFORM

openbox >/dev/null 2>&1 & wm_pid=$!

fail() { echo "FAIL ($case): $*"; echo "--- program output:"; cat "$dir/app.log" 2>/dev/null; exit 1; }

# Fresh folders for one case; the user that runs the program owns all but the data folder.
prepare() {
  dir="$root/$case"
  export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
  export XDG_RUNTIME_DIR="$dir/run"
  mkdir -p "$HOME" "$XDG_DATA_HOME/Sorvantine" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 755 "$dir" "$XDG_DATA_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  data="$XDG_DATA_HOME/Sorvantine"
}

# Every file of the data folder with its digest, but the logs the program may add and the
# empty single-instance lock it holds while it runs.
fingerprint() { (cd "$data" && find . -path ./vrek_logs -prune -o -name '*.single-instance.lock' -prune -o -type f -print0 | sort -z | xargs -0r sha256sum); }

# run_case <expected reason> <expected folder> [unprivileged]
run_case() {
  local reason="$1" folder="$2" as=()
  if [ "${3:-}" = unprivileged ] && [ "$(id -u)" = 0 ]; then
    # Root may write anywhere: the program runs as nobody, which owns everything but
    # the data folder.
    chown -R 65534:65534 "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  local before; before=$(fingerprint)
  "${as[@]}" "$bin/Sorvantine" >"$dir/app.log" 2>&1 & app_pid=$!

  local win
  # Polled rather than `search --sync`: a window that closes during a search (the
  # previous case's box) makes xdotool give up with an X error.
  local win=""
  for _ in $(seq 1 120); do
    win=$(xdotool search --onlyvisible --name '^Sorvantine$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    kill -0 $app_pid 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$win" ] || fail "no message box appeared"
  wait_until_drawn
  import -window root "$shots/startup_failure_$case.png" || fail "no screenshot"
  xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the box is not kept above other windows: $(xprop -id "$win" WM_NAME _NET_WM_STATE _NET_WM_WINDOW_TYPE)"
  kill -0 $app_pid 2>/dev/null || fail "the program ended before the box was closed"

  # Through the keyboard as a person would (XTEST): an event sent to the window itself
  # would leave the key held down once the window is gone.
  xdotool windowactivate --sync "$win"
  xdotool key Return
  timeout 20 tail --pid=$app_pid -f /dev/null
  wait $app_pid; local rc=$?
  app_pid=""
  [ "$rc" != 0 ] || fail "the program ended with status 0"
  grep -qF "Sorvantine 无法启动：$reason" "$dir/app.log" || fail "no reason on standard error"
  grep -qxF "文件夹：$folder" "$dir/app.log" || fail "the folder is not named"
  [ "$(fingerprint)" = "$before" ] || fail "files changed: $(fingerprint)"
  echo "ok: $case"
}

# The box is mapped before Qt has painted it: take pictures until two in a row agree.
wait_until_drawn() {
  import -window root "$dir/a.png"
  for _ in $(seq 1 50); do
    import -window root "$dir/b.png"
    [ "$(compare -metric AE "$dir/a.png" "$dir/b.png" /dev/null 2>&1)" = 0 ] && return
    mv "$dir/b.png" "$dir/a.png"
  done
}

case=damaged_settings
prepare
mkdir -p "$data/hive"
head -c 8192 /dev/zero | tr '\0' 'Z' >"$data/hive/settings.sqlite"
run_case "设置存储已损坏，未作任何改动" "$data/hive"

case=unwritable_data_folder
prepare
echo "留在原处" >"$data/notes.txt"
[ "$(id -u)" = 0 ] || chmod 555 "$data"
run_case "数据文件夹不可用：" "$data" unprivileged
chmod 755 "$data"

echo "2 passed, 0 failed"
