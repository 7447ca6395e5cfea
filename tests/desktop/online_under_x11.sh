#!/usr/bin/env bash
# The online screens of the real program against the stand-in service, under a real
# window manager: logs in through the login dialog, opens "我的消息" before the
# community was ever shown, then each tab, a room (sending a chat line), a post (liking
# it), an article, a right's detail and the pet's courtyard. For each screen it checks
# that the screen's requests reached the service (its request journal) and that the
# program's log holds no error, and saves a screenshot to <build>/shots/online_*.png.
# Usage: online_under_x11.sh <bin dir>   (run under xvfb-run with a 1280x800 screen)
set -u
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
shots="$(cd "$bin/.." && pwd)/shots"
mkdir -p "$shots"
root=$(mktemp -d)
app_pid=""; wm_pid=""; service_pid=""
trap 'kill $app_pid $service_pid $wm_pid 2>/dev/null; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
data="$XDG_DATA_HOME/Sorvantine"
journal="$root/journal.log"
failures=()

fail() {
  echo "FAIL: $*"
  echo "--- request journal (last 40):"; tail -n 40 "$journal" 2>/dev/null
  echo "--- program log (last 20):"; tail -n 20 "$root/app.log" 2>/dev/null
  exit 1
}
# A check that does not end the walk: every screen is tried, the failures listed at the end.
miss() { echo "MISS: $*"; failures+=("$*"); }
# Polls a condition: up to 10 s (the program and the window manager answer asynchronously).
eventually() { for _ in $(seq 1 200); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }

# ---- the service's journal and the program's log, read from a mark on ----
journal_mark=0; log_mark=0
log_file() { ls "$data"/vrek_logs/*.nlg 2>/dev/null | tail -1; }
mark() {
  journal_mark=$(wc -l <"$journal")
  local f; f=$(log_file)
  log_mark=$([ -n "$f" ] && wc -l <"$f" || echo 0)
}
# "METHOD /path" answered with a 2xx status since the mark.
came() { tail -n +$((journal_mark + 1)) "$journal" | grep -q " $1 2[0-9][0-9]\( \|$\)"; }
# Waits for each request of a screen; names the ones that did not come.
expect() {
  local screen="$1"; shift
  local request
  for request in "$@"; do
    eventually "came '$request'" || { miss "$screen: no answered request $request"; return 1; }
  done
  return 0
}
# No error in the program's log since the mark.
no_errors() {
  local f; f=$(log_file)
  [ -n "$f" ] || return 0
  local errors; errors=$(tail -n +$((log_mark + 1)) "$f" | grep '"level":"error"')
  [ -z "$errors" ] || miss "$1: the program logged errors: $(echo "$errors" | head -3)"
}
# A screenshot once the screen has painted what came.
shot() { sleep 0.4; import -window root "$shots/online_$1.png" || miss "no screenshot online_$1"; }

# ---- clicks and keys inside the main window (client coordinates of its first size) ----
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
type_text() { xdotool type --delay 60 "$1"; }

# ---- the stand-in service and the program, pointed at it ----
secret="online-test-$$"
"$bin/stand_in_service" --secret "$secret" --journal "$journal" >"$root/service.out" 2>&1 & service_pid=$!
eventually "[ \$(grep -c '^stand_in_service ' '$root/service.out') -ge 2 ]" || fail "the stand-in service did not start: $(cat "$root/service.out")"
api=$(sed -n 's/^stand_in_service listening on //p' "$root/service.out")
storage=$(sed -n 's/^stand_in_service storage on //p' "$root/service.out")
python3 "$here/../stand_in/stand_in_settings.py" "$data" "apiBaseUrl=$api" "apiSigningSecret=$secret" \
  "objectStorageUploadUrl=$storage" "webBaseUrl=$api" || fail "could not write the settings"
# A control route of the stand-in (the service's other side).
control() {
  python3 -c 'import sys, urllib.request; urllib.request.urlopen(urllib.request.Request(sys.argv[1], sys.argv[2].encode(), method="POST"), timeout=5).read()' \
    "$api$1" "$2" || miss "control $1 did not answer"
}

openbox >/dev/null 2>&1 & wm_pid=$!
"$bin/Sorvantine" >"$root/app.log" 2>&1 & app_pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Sorvantine$' | head -1)
[ -n "$win" ] || fail "the window did not appear"
eventually 'came "GET /app/version"' || fail "the program never asked the stand-in for anything"
xdotool windowactivate --sync "$win" >/dev/null 2>&1

# ---- log in through the login dialog: the avatar, the number, the password, the agreement ----
mark
click 101 94
sleep 0.5
click 605 245; type_text 13800000000
click 555 305; type_text sorv2026
click 452 403
shot login_dialog
click 575 473
expect login "POST /app/auth/pwdLogin" "GET /app/user/info" "GET /app/sync/state" || fail "the login did not go through"
eventually 'came "GET /app/task/list"'
no_errors login
shot login

# ---- "我的消息" from the user panel before the community tab was ever shown ----
mark
click 101 94
eventually 'came "GET /app/user/info"'
click 46 238
# The community tab comes first (its page is built by that switch, so its feed loads
# now), then its messages over it.
if expect messages_first "GET /app/circle/message/list" "POST /app/circle/post/list" "GET /app/circle/topic/rank"; then
  no_errors messages_first
fi
shot messages_first
xdotool key Escape; click 1000 350; sleep 0.3

# ---- the writing rooms: the list, room 301 joined, a chat line sent and one received ----
mark
click 89 263
expect rooms "POST /app/room/list" && no_errors rooms
shot rooms
mark
click 1080 344
if expect room "POST /app/room/join" "POST /app/room/messages"; then
  # (xdotool drops a text's first characters that need a keymap change: it starts in ASCII.)
  click 532 586; type_text "hi 大家好，我来了"
  click 724 587
  eventually "tail -n +$((journal_mark + 1)) '$journal' | grep -q ' WS /chat 1006$'" || miss "room: the chat line never reached the channel"
  control /__control/room/chat '{"roomId":301,"text":"欢迎青山！一起冲三千字"}'
  control /__control/room/words '{"roomId":301,"words":860}'
  no_errors room
fi
shot room
click 759 105; sleep 0.3

# ---- the community: the feed, post 101 opened and liked ----
mark
click 89 311
# Built and loaded when "我的消息" showed it: the tab shows the feed it has.
no_errors community
shot community
mark
click 325 268
if expect post "GET /app/circle/post/101" "GET /app/circle/post/101/comments"; then
  click 985 623
  expect post "POST /app/circle/post/101/like" && no_errors post
fi
shot post
click 1003 76; sleep 0.3

# ---- learning: the home, the section, an article ----
mark
click 89 359
expect learning "GET /app/learning/home" && no_errors learning
shot learning
mark
click 640 375
expect learning_section "POST /app/learning/articles/list"
click 580 530
expect article "GET /app/learning/articles/31" && no_errors article
shot article
click 1006 68; sleep 0.3

# ---- the youth home: the home, my rights, a voucher's detail ----
mark
click 89 407
expect youth "GET /app/youth-home/home" "POST /app/youth-home/contents/list" && no_errors youth
shot youth
mark
click 1019 74
expect rights "POST /app/youth-home/rights/list"
click 256 114
eventually "[ \$(tail -n +$((journal_mark + 1)) '$journal' | grep -c ' POST /app/youth-home/rights/list 2') -ge 2 ]"
click 435 221
expect right "GET /app/youth-home/rights/1001" && no_errors right
shot right
click 957 62; sleep 0.3; click 977 62; sleep 0.3

# ---- the pet: the courtyard from the user panel, then the friend's ----
mark
click 101 94
eventually 'came "GET /app/user/info"'
click 48 318
expect pet "GET /app/pet/home" && no_errors pet
shot pet
mark
click 627 628
expect pet_friends "GET /app/pet/social/friends"
click 764 252
expect pet_visit "GET /app/pet/social/visit/10002" && no_errors pet_visit
shot pet_visit
click 777 32; sleep 0.3

# ---- "我的消息" again, the community having been shown ----
mark
click 101 94
eventually 'came "GET /app/user/info"'
click 46 238
expect messages "GET /app/circle/message/list" && no_errors messages
shot messages

if [ ${#failures[@]} -gt 0 ]; then
  echo "--- ${#failures[@]} screen(s) failed:"; printf '  %s\n' "${failures[@]}"
  echo "--- request journal (last 40):"; tail -n 40 "$journal"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
