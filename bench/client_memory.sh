#!/usr/bin/env bash
# Peak resident memory of qen: the sign-in dialog, the desktop after signing in, and the stock browser
# showing a 200-row search, on a 1280x1024 virtual display with a window manager (Xvfb, openbox,
# xdotool). A fresh home directory each run, with a new embedded demo database.
#
#   bench/client_memory.sh [BUILD]        (BUILD: the build directory, default build)
#
# Prints VmHWM (the peak) and VmRSS after each step, in MiB, and leaves screenshots of the desktop and
# of the last step in BUILD/client-memory-desktop.png and BUILD/client-memory.png.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb openbox xdotool imagemagick)"; exit 2; }
done
n=90
while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
WORK=$(mktemp -d)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
export DISPLAY=":$n" HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" LC_ALL=C.UTF-8
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# The demo database made beforehand, as on every start but the first.
TITLE=$(sed -n 's/^QEN_APP_TITLE:STRING=//p' "$BUILD/CMakeCache.txt")
DB="$HOME/.local/share/qen/$TITLE/Darel.db"
mkdir -p "$(dirname "$DB")" && "$BUILD/qenadmin" init-db "$DB" >/dev/null
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & PIDS+=($!)
sleep 1
openbox >/dev/null 2>&1 & PIDS+=($!)
sleep 1
"$BUILD/qen" >/dev/null 2>&1 & QEN=$!
PIDS+=($QEN)

step() { # name, seconds to settle
    sleep "$2"
    kill -0 "$QEN" 2>/dev/null || { echo "qen ended during: $1"; exit 1; }
    awk -v step="$1" '/^VmHWM/{hwm=$2} /^VmRSS/{rss=$2} END{printf "%-34s peak %6.1f MiB  now %6.1f MiB\n", step, hwm/1024, rss/1024}' \
        "/proc/$QEN/status"
}

xdotool search --sync --onlyvisible --pid "$QEN" >/dev/null
step "sign-in dialog" 2
xdotool type --delay 40 A001 && xdotool key Return
xdotool type --delay 40 01 && xdotool key Return
xdotool type --delay 40 123456 && xdotool key Return
sleep 0.3 && xdotool key Return
step "desktop" 3
import -window root "$BUILD/client-memory-desktop.png"
# 联盟库存, the first navigation button; then 0 opens the search, a brand's goods number prefix finds
# more than 200 rows.
xdotool mousemove 99 170 click 1
sleep 2 && xdotool key 0
sleep 1 && xdotool type --delay 40 YC- && xdotool key Return
step "stock browser with 200 rows" 3
import -window root "$BUILD/client-memory.png"
