#!/usr/bin/env bash
# Starts the real program on an X server, waits for its main window, quits it with
# the quit shortcut and checks that it exits cleanly.
set -u
bin="$1"
QT_QPA_PLATFORM=xcb "$bin" &
pid=$!
wid=$(timeout 30 xdotool search --sync --name '^Tessary$' | head -1)
if [ -z "$wid" ]; then
  echo "no window titled Tessary appeared"
  kill -9 "$pid" 2>/dev/null
  exit 1
fi
echo "window $wid"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not quit on Ctrl+Q"
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
rc=$?
echo "exit status $rc"
exit "$rc"
