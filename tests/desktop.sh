#!/usr/bin/env bash
# The real program on an X server with a window manager, driven by mouse and keys
# as a person drives it:
# - a click on the lowest points of the Open button opens the file chooser;
# - the update window opens with its whole frame, title bar included, on screen;
# - after the window manager closes the main window, Ctrl+N in the update window
#   brings a main window back, and Ctrl+Q there quits;
# - closing the only open window ends the program;
# - Ctrl+Q, and the window manager's close, during a long opening end it at once,
#   also while a one-line file of millions of fields is read;
# - the windows fit the screen, the update window has a close button only, Alt+F
#   opens the File menu, and a minimised main window comes back from the menu keys;
# - a print cut short by a file-size limit leaves nothing for the next print;
# - printed name lines stay on the 12-point grid whichever font gives their letters;
# - input made during a long opening is done afterwards where it was aimed, one
#   action at a time, and keys follow the focus as a held Tab moves it;
# - Ctrl+Q, and the window manager's close, during a save into a named pipe whose
#   reader has stopped end the program at once, the partial save told.
# Run as: xvfb-run -a -s "-screen 0 1280x1024x24" bash desktop.sh path/to/tessary
# (CTest runs it on a 1280x1024 and on an 800x600 screen).
set -u
bin="$1"
wm=""
pid=""
reader=""

work=$(mktemp -d)
finish() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$reader" ] && kill -- -"$reader" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  # A picture of the screen, where ImageMagick is at hand.
  command -v import >/dev/null && import -window root "${TMPDIR:-/tmp}/tessary-desktop-fail.png" 2>/dev/null &&
    echo "screen saved to ${TMPDIR:-/tmp}/tessary-desktop-fail.png"
  exit 1
}
# The first visible window whose title is exactly $1, waiting up to 15 s.
window() { timeout 15 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
# Waits until no visible window is titled exactly $1.
gone() {
  for _ in $(seq 1 100); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 10 s (or $2 tenths of a second) for the program to end after $1, which
# must end it cleanly.
ended() {
  local waited=0
  for _ in $(seq 1 "${2:-100}"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end the program"
  wait "$pid"
  local rc=$?
  pid=""
  echo "exit status $rc after $1, within $((waited + 1))00 ms"
  [ "$rc" -eq 0 ] || fail "exit status $rc after $1"
}
focus() { timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$1"; sleep 0.3; }
# Waits up to $1 tenths of a second for a message of the program: a window under its
# name other than the main window. Sets $message (empty if none came) and $waited.
await_message() {
  message=""
  for waited in $(seq 1 "$1"); do
    for w in $(xdotool search --onlyvisible --name '^Tessary$' 2>/dev/null); do
      [ "$w" != "$main" ] && message=$w
    done
    [ -n "$message" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits until the window $1 is no longer shown.
unmapped() {
  for _ in $(seq 1 100); do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  return 1
}
# Gives the chooser titled $1 the path $2. A slow start (the sanitizer build) can show
# the chooser before its name field takes keys: typed again, into an emptied field,
# until that chooser goes (the next one may already stand in its place).
take() {
  local dialog
  dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1" 2>/dev/null | head -1)
  [ -n "$dialog" ] || fail "no chooser titled $1 appeared"
  for _ in 1 2 3; do
    focus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    unmapped "$dialog" && return 0
  done
  fail "the chooser did not take $2"
}
# The frame's extents of window $1, "left, right, top, bottom", once the window
# manager has set them (a slow start can ask before it has).
extents() {
  local e
  for _ in $(seq 1 50); do
    e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null)
    case "$e" in *=*) echo "${e#*= }"; return 0 ;; esac
    sleep 0.1
  done
  echo "the window manager set no frame extents on window $1" >&2
  return 1
}
# The client's size: "width height".
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'; }

command -v openbox >/dev/null || fail "openbox is not installed"
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

# Starts the program and focuses its main window; $1 says what for.
launch() {
  QT_QPA_PLATFORM=xcb "$bin" &
  pid=$!
  main=$(window Tessary)
  [ -n "$main" ] || fail "no main window appeared $1"
  focus "$main"
}

launch "at first"

# Where the content starts: the menu bar sits above the 600-point-high design. On a
# screen too small for that height the window opens smaller, the content's top is
# not known from its height, and the click below runs on the larger screen only.
read -r _ height < <(size "$main")
menu=$((height - 600))

if [ "$menu" -gt 0 ]; then
  # The check box's frame covers the Open button's lowest 4 points; the click there
  # still opens the chooser.
  xdotool mousemove --window "$main" 514 $((menu + 22)) click 1
  chooser=$(timeout 10 xdotool search --sync --onlyvisible --name '^Open' 2>/dev/null | head -1)
  [ -n "$chooser" ] || fail "a click on the lowest points of Open opened no chooser"
  xdotool key --window "$chooser" Escape
  gone "Open.*" || fail "the chooser did not close"
  focus "$main"
else
  menu=16
fi

# File > Check for updates..., with the mouse and the arrow keys; a menu that had
# not opened yet when the keys came is tried again.
update=""
for _ in 1 2 3; do
  focus "$main"
  xdotool mousemove --window "$main" 15 $((menu / 2)) click 1
  sleep 0.5
  xdotool key Down Down Down Return
  update=$(timeout 5 xdotool search --sync --onlyvisible --name '^Update$' 2>/dev/null | head -1)
  [ -n "$update" ] && break
  xdotool key Escape
done
[ -n "$update" ] || fail "no update window appeared"
sleep 0.5
# The frame's top: the client's top less the frame's top extent.
extents=$(extents "$update") || fail "the update window has no frame"
top=$(xwininfo -id "$update" | awk '/Absolute upper-left Y:/ {print $4}')
frame_top=$((top - $(echo "$extents" | cut -d, -f3)))
echo "update window: client top $top, frame extents $extents, frame top $frame_top"
[ "$frame_top" -ge 0 ] || fail "the update window's title bar is above the screen (frame top $frame_top)"

# The window manager closes the main window; the update window stays.
focus "$main"
xdotool key alt+F4
gone Tessary || fail "the main window did not close on Alt+F4"
kill -0 "$pid" 2>/dev/null || fail "the program ended while the update window was open"

focus "$update"
xdotool key ctrl+n
again=$(window Tessary)
[ -n "$again" ] || fail "Ctrl+N in the update window brought no main window back"
echo "main window back: $again"

focus "$update"
xdotool key ctrl+q
ended "Ctrl+Q in the update window"

# Closing the last open window ends the program.
launch "the second time"
xdotool key alt+F4
ended "closing the only window"

# ---- Windows on this screen (run at 1280x1024 and at 800x600): each fits inside the
# screen, frame included; Alt+F opens the File menu; the update window's title bar
# has a close button only; a minimised main window comes back from the menu keys.
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
# The frame's rectangle, title bar included: "left top right bottom" (exclusive).
frame() {
  local x y w h l r t b e
  e=$(extents "$1") || return 1
  IFS=', ' read -r l r t b <<<"$e"
  read -r x y w h < <(xwininfo -id "$1" |
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  echo $((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))
}
on_screen() {
  local f
  f=$(frame "$1")
  echo "$2 frame $f on a ${screen_w}x${screen_h} screen"
  read -r fl ft fr fb <<<"$f"
  [ "$fl" -ge 0 ] && [ "$ft" -ge 0 ] && [ "$fr" -le "$screen_w" ] && [ "$fb" -le "$screen_h" ] ||
    fail "the $2's frame ($f) is not whole on the ${screen_w}x${screen_h} screen"
}
minimised() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

launch "for the window checks"
sleep 0.5
on_screen "$main" "main window"
# Against the right edge, so that the update window's design left edge (the main
# window's centre line) would put its frame across that edge.
xdotool windowmove --sync "$main" $((screen_w - 645)) 40
sleep 0.5
focus "$main"
xdotool key alt+f
sleep 0.5
xdotool key Down Down Return
update=$(timeout 5 xdotool search --sync --onlyvisible --name '^Update$' 2>/dev/null | head -1)
[ -n "$update" ] || fail "Alt+F, Down, Down, Return opened no update window"
sleep 0.5
on_screen "$update" "update window"
# Openbox offers, and draws a title-bar button for, exactly the allowed actions.
actions=$(xprop -id "$update" _NET_WM_ALLOWED_ACTIONS)
echo "update window: $actions"
echo "$actions" | grep -q _NET_WM_ACTION_CLOSE || fail "the update window cannot be closed from its title bar"
echo "$actions" | grep -Eq '_NET_WM_ACTION_(MINIMIZE|MAXIMIZE)' && fail "the update window can be minimised or maximised"
read -r _ functions decorations _ < <(xprop -id "$update" _MOTIF_WM_HINTS | sed 's/.*= //; s/,/ /g')
echo "update window: Motif functions $functions, decorations $decorations"
[ $((functions & 0x18)) -eq 0 ] && [ $((decorations & 0x60)) -eq 0 ] ||
  fail "the update window's Motif hints ask for a minimise or maximise button"

# Minimised by the window manager, the main window comes back on Ctrl+N (Show
# Window) and on Ctrl+O (Open) pressed in the update window.
for key in ctrl+n ctrl+o; do
  xdotool windowminimize --sync "$main"
  sleep 0.3
  minimised "$main" || fail "the window manager did not minimise the main window"
  focus "$update"
  xdotool key "$key"
  for _ in $(seq 1 30); do minimised "$main" || break; sleep 0.1; done
  minimised "$main" && fail "$key in the update window left the main window minimised"
  echo "main window back after $key"
  if [ "$key" = ctrl+o ]; then
    chooser=$(timeout 10 xdotool search --sync --onlyvisible --name '^Open' 2>/dev/null | head -1)
    [ -n "$chooser" ] || fail "Ctrl+O opened no chooser"
    xdotool key --window "$chooser" Escape
    gone "Open.*" || fail "the chooser did not close"
  fi
done
focus "$main"
xdotool key ctrl+q
ended "Ctrl+Q after the window checks"

# A sheet whose output takes seconds to build: a heading of 4,000 assignments and
# 12,000 people, 24 million output rows.
sheet="$work/wide.csv"
{
  printf 'Name'
  for _ in $(seq 1 4000); do printf ',HW'; done
  printf '\n'
  for i in $(seq 1 12000); do printf 'P%d,1\n' "$i"; done
} >"$sheet"
# Whether the program is at work: it spends most of a fifth of a second on the CPU.
busy() {
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 0.2
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  [ $((after - before)) -ge 10 ]
}

# Starts the program and the opening of the wide sheet through its chooser.
start_long_opening() {
  launch "for the long opening"
  xdotool key ctrl+o
  take Open "$sheet"
  # Into the output, which goes on for seconds more.
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the opening"
  busy || fail "the opening was over before the stop was asked for"
}

# Each must end the program within 2 s (it stops at the work's next yield).
start_long_opening
focus "$main"
xdotool key ctrl+q
ended "Ctrl+Q during a long opening" 20

start_long_opening
focus "$main"
xdotool key alt+F4
ended "closing the window during a long opening" 20

# A file without line ends, picked by mistake: one line of 8 million fields. Ctrl+Q
# while it is read, decoded and split ends the program within 2 s all the same.
yes a, | tr -d '\n' | head -c 16000000 >"$work/oneline.csv"
launch "for the one-line file"
xdotool key ctrl+o
take Open "$work/oneline.csv"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended during the opening of the one-line file"
focus "$main"
xdotool key ctrl+q
ended "Ctrl+Q during the opening of a one-line file" 20

# A print that fails half way (a file-size limit of 12 KB, as a full disk would cut
# it) leaves nothing of its people for the next print: after it, a one-person sheet
# prints that person alone. Both prints go to the print dialog's default PDF file.
printhome="$work/printhome"
mkdir -p "$printhome"
printf 'Name\tA1\tA2\n' >"$work/many.tsv"
for i in $(seq 1 30); do printf 'Many%d\t1\t2\n' "$i" >>"$work/many.tsv"; done
printf 'Name\tA1\tA2\nSolo\t1\t2\n' >"$work/solo.tsv"
open_sheet() {
  focus "$main"
  xdotool key ctrl+o
  take Open "$1"
}
# Print, then Return in the page set-up and the print dialog.
print_sheet() {
  focus "$main"
  xdotool mousemove --window "$main" 514 $((menu + 222)) click 1
  setup=$(window "Page Setup")
  [ -n "$setup" ] || fail "Print opened no page set-up"
  focus "$setup"
  xdotool key Return
  dialog=$(window Print)
  [ -n "$dialog" ] || fail "no print dialog"
  focus "$dialog"
  xdotool key Return
  gone Print || fail "the print dialog did not close"
}
(ulimit -f 12 && HOME="$printhome" QT_QPA_PLATFORM=xcb exec "$bin") &
pid=$!
main=$(window Tessary)
[ -n "$main" ] || fail "no main window appeared for printing"
open_sheet "$work/many.tsv"
print_sheet
await_message 100 || fail "the cut-short print was not told"
focus "$message"
xdotool key Return
# The cut-short file is moved away, so that the print dialog asks nothing about it.
mv "$printhome/print.pdf" "$work/cut.pdf" || fail "the failed print left no file"
open_sheet "$work/solo.tsv"
print_sheet
sleep 1
printed=$(pdftotext "$printhome/print.pdf" - 2>/dev/null | tr -s ' \n' ' ')
echo "one-person print after the failed one: $printed"
case "$printed" in *Solo*) ;; *) fail "the one-person print holds no Solo" ;; esac
case "$printed" in *Many*) fail "the one-person print holds a person of the failed print" ;; esac
focus "$main"
xdotool key ctrl+q
ended "Ctrl+Q after printing"

# Every printed row sits on the 12-point grid, whichever font gives its glyphs: the
# name line of each person, "Nguyễn" among them, stands where the others do (its
# "Brown," as far below the block's top; every block after the first begins with an
# empty line).
printf 'Name\tA1\nBrown, Nguyen\t1\nBrown, Nguyễn\t2\nBrown, NGUYỄN VĂN ẤN\t3\nBrown, Zoë\t4\n' >"$work/names.tsv"
rm -f "$printhome/print.pdf"
(HOME="$printhome" QT_QPA_PLATFORM=xcb exec "$bin") &
pid=$!
main=$(window Tessary)
[ -n "$main" ] || fail "no main window appeared for printing names"
open_sheet "$work/names.tsv"
print_sheet
for _ in $(seq 1 50); do [ -s "$printhome/print.pdf" ] && break; sleep 0.1; done
sleep 0.5
tops=$(pdftotext -bbox "$printhome/print.pdf" - 2>/dev/null |
  awk -F'"' '/<word / && />Brown,</ {n++; printf "%s%.2f", (n > 1 ? " " : ""), $4 - (n > 1 ? 12 : 0)}')
echo "name lines below their blocks' tops: $tops"
[ "$(echo "$tops" | wc -w)" -eq 4 ] || fail "the names print holds $(echo "$tops" | wc -w) name lines, not 4"
echo "$tops" | awk '{for (i = 2; i <= NF; i++) if ($i - $1 > 0.05 || $1 - $i > 0.05) exit 1}' ||
  fail "a name line stands off the 12-point grid: $tops"
focus "$main"
xdotool key ctrl+q
ended "Ctrl+Q after printing names"

# ---- Input made during a long opening: a click on the empty place where Print
# appears once the sheet is read opens nothing; Ctrl+O pressed twice opens one chooser
# at a time, and the table then holds one sheet. Keys follow the focus as they move
# it: a click into the left "Column name lengths" field, Ctrl+A, 25, Tab, 7 leave 25
# there and 7 in the right one; the saved output shows both widths, each heading
# padded to its width before a grade right-aligned in five places.
held="$sheet"
printf 'Name,HW1\nAna,9\n' >"$work/ana.csv"
printf 'Name,HW1,HW2\nBea,9,8\n' >"$work/bea.csv"

# The visible windows of the program other than the main window.
dialogs() { xdotool search --onlyvisible --pid "$pid" --name . 2>/dev/null | grep -vx "$main"; }

launch "for input during an opening"
xdotool key ctrl+o
take Open "$held"
xdotool mousemove --window "$main" 514 $((menu + 222)) click 1
xdotool key ctrl+o ctrl+o
xdotool mousemove --window "$main" 568 $((menu + 55)) click 1
xdotool key ctrl+a 2 5 Tab 7
# The opening ends, the click finds Print where it found nothing, and is dropped; the
# first Ctrl+O's chooser opens, alone.
chooser=$(timeout 120 xdotool search --sync --onlyvisible --name '^Open' 2>/dev/null | head -1)
[ -n "$chooser" ] || fail "Ctrl+O during the opening opened no chooser after it"
sleep 1
open=$(dialogs | wc -l)
[ "$open" -eq 1 ] || fail "$open dialogs open after the opening, not the one chooser"
take Open "$work/ana.csv"
take Open "$work/bea.csv"
sleep 0.5
[ "$(dialogs | wc -l)" -eq 0 ] || fail "a dialog is still open after both openings"
# What the table holds, as saved.
focus "$main"
xdotool mousemove --window "$main" 590 $((menu + 222)) click 1
take Save "$work/saved.txt"
for _ in $(seq 1 50); do [ -s "$work/saved.txt" ] && break; sleep 0.1; done
grep -q Bea "$work/saved.txt" || fail "the last sheet chosen is not in the output"
grep -qE "Ana|P1" "$work/saved.txt" && fail "the output holds more than the last sheet"
widths=$(sed -n 2p "$work/saved.txt")
echo "held keys: saved grade row '$widths'"
[[ "$widths" =~ ^HW1\ {26}9/9\ {8}HW2\ {8}8/8 ]] || fail "25, Tab, 7 during the opening did not give widths 25 and 7"
echo "held input: no dialog from the click, one chooser at a time, one sheet in the table, keys after the focus"
focus "$main"
xdotool key ctrl+q
ended "Ctrl+Q after the held input"

# ---- A save into a named pipe whose reader took a little and stopped, as a paused
# pager does: Ctrl+Q, and the window manager's close, each bring at once the message
# that the save holds only part of the output, and end the program once it is
# answered; the pipe stays a pipe.
awk 'BEGIN { printf "Name"; for (c = 1; c <= 100; c++) printf ",HW%d", c; print "";
             for (r = 1; r <= 10000; r++) { printf "P%d", r; for (c = 1; c <= 100; c++) printf ",%d", (r * c) % 100; print "" } }' \
  >"$work/class.csv"
mkfifo "$work/pipe"
for how in ctrl+q alt+F4; do
  setsid bash -c "cat '$work/pipe' | { head -c 1000 >/dev/null; sleep 600; }" &
  reader=$!
  launch "for a save into a stalled pipe"
  open_sheet "$work/class.csv"
  for _ in $(seq 1 100); do busy || break; done
  focus "$main"
  xdotool mousemove --window "$main" 590 $((menu + 222)) click 1
  chooser=$(timeout 60 xdotool search --sync --onlyvisible --name '^Save' 2>/dev/null | head -1)
  [ -n "$chooser" ] || fail "Save opened no chooser"
  focus "$chooser"
  xdotool key ctrl+a
  xdotool type --delay 5 "$work/pipe"
  xdotool key Return
  # The chooser asks whether to write over what is there.
  confirm=""
  for _ in $(seq 1 100); do
    confirm=$(xdotool search --onlyvisible --name '^Save' 2>/dev/null | grep -vx "$chooser" | head -1)
    [ -n "$confirm" ] && break
    sleep 0.1
  done
  [ -n "$confirm" ] || fail "the chooser did not ask before writing into the pipe"
  focus "$confirm"
  xdotool key alt+y
  gone "Save.*" || fail "the chooser did not close"
  # The reader has stopped; the save waits for it.
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the save into the pipe"
  focus "$main"
  xdotool key "$how"
  await_message 50 || fail "$how during the save into a stalled pipe told nothing"
  echo "the partial save into the pipe told within ${waited}00 ms of $how"
  focus "$message"
  xdotool key Return
  ended "$how during a save into a stalled pipe" 20
  kill -- -"$reader" 2>/dev/null
  reader=""
  [ -p "$work/pipe" ] || fail "the pipe is no longer a pipe"
done
exit 0
