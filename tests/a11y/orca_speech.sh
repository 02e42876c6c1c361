#!/usr/bin/env bash
# What a blind user hears: the real program under the screen reader Orca, on a private X server
# with a window manager (openbox), a private D-Bus session bus and accessibility bus, and
# speech-dispatcher speaking with espeak-ng into a private sound server's null sink. Orca writes
# every utterance to its debug file as "SPEECH OUTPUT"; the program is driven with xdotool and
# each step checks what Orca said for it.
#   orca_speech.sh <mirelox-monitor> <mirelox-decoder-sim> [transcript file]
# A busy band, alerts faster than speech, comes last: the simulator's options for it are in
# ORCA_BUSY_BAND ("--count 400 --rate 20 --seed 9" unless set). Every alert must be said or
# counted, in announcements no more frequent than speech allows. The speech is also heard: the
# sound server's sink is recorded, and the times at which it stops are measured against the
# band's last record; the figures are printed at the end, and held to their goals (speech ends
# within 15 s of the last record, the banner's change is heard within 20 s of it) only with
# ORCA_BAND_GOALS=1, as bench/busy_band_speech.sh does: on a loaded machine Orca itself can stall
# for many seconds.
# Exits 77 (skipped) when Orca or the X, D-Bus or sound tools it needs are missing.
set -euo pipefail

monitor=$(realpath "$1")
sim=$(realpath "$2")
transcript_copy=${3:+$(realpath -m "$3")}
busy_band=${ORCA_BUSY_BAND:---count 400 --rate 20 --seed 9}
here=$(dirname "$(realpath "$0")")
source "$here/../support/realprogram.sh"
source "$here/../support/soundserver.sh"

if [ -z "${ORCA_SPEECH_SESSION:-}" ]; then
    for tool in orca speech-dispatcher dbus-run-session pulseaudio pactl parec $(xsession_tools --wm); do
        command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "skipped: no AT-SPI bus"; exit 77; }
    compgen -G "/usr/lib/speech-dispatcher-modules/sd_espeak-ng" > /dev/null ||
        compgen -G "/usr/lib/*/speech-dispatcher-modules/sd_espeak-ng" > /dev/null ||
        { echo "skipped: speech-dispatcher-espeak-ng is not installed"; exit 77; }
    # A session bus of its own, so the accessibility bus it starts is this test's alone.
    export ORCA_SPEECH_SESSION=1
    exec dbus-run-session -- bash "$0" "$@"
fi

use_scratch_folder
cd "$work"
trap 'stop_helpers; stop_xsession; end_program_and_scratch_folder' EXIT

use_private_home "$work"
mkdir -p data orca
export XDG_DATA_HOME=$work/data
start_xsession --wm

start_sound_server speech sound-server.log || fail "the sound server did not start"
start_keepalive_stream

# What is heard: the sink recorded, and each change between sound and silence written with its
# time (seconds since the epoch), one a line: "sound <t>" or "silence <t>". A pause within an
# utterance is shorter than the silence that ends one.
sound_times=$work/sound-times
read -r -d '' listen_py << 'PY' || true
import array, sys, time
out = open(sys.argv[1], 'w', buffering=1)
loud, last_loud = False, 0.0
while True:
    block = sys.stdin.buffer.read(320)  # 20 ms at 8000 samples a second
    if len(block) < 2:
        break
    samples = array.array('h', block[:len(block) // 2 * 2])
    now = time.time()
    if max(abs(s) for s in samples) > 300:
        if not loud:
            out.write('sound %.3f\n' % now)
        loud, last_loud = True, now
    elif loud and now - last_loud > 0.4:
        out.write('silence %.3f\n' % last_loud)
        loud = False
PY
parec -d speech.monitor --raw --format=s16le --rate=8000 --channels=1 --latency-msec=20 |
    python3 -c "$listen_py" "$sound_times" &
helpers+=($!)

# Accessibility on, as a desktop with a screen reader has it: Qt reads these from the bus.
gsettings set org.gnome.desktop.interface toolkit-accessibility true 2> /dev/null || true
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 GTK_MODULES=
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_ACCESSIBILITY

# Orca opens its debug file with block buffering; opened line-buffered, each utterance is in
# the file as soon as it is said.
debug=$work/orca-debug.out
orca=$(command -v orca)
read -r orca_python _ < <(head -n 1 "$orca" | sed 's/^#! *//') # Orca's own Python, not the PATH's
"$orca_python" - "$orca" "$debug" "$work/orca" > orca.log 2>&1 << 'PY' &
import builtins, runpy, sys
orca, debug, prefs = sys.argv[1], sys.argv[2], sys.argv[3]
plain_open = builtins.open
def line_buffered_open(file, mode='r', *args, **kwargs):
    if file == debug and not args and 'buffering' not in kwargs:
        kwargs['buffering'] = 1
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_buffered_open
sys.argv = ['orca', '--replace', '--user-prefs', prefs, '--debug-file', debug]
runpy.run_path(orca, run_name='__main__')
PY
helpers+=($!)
orca_ready() { grep -q "ORCA: Starting registry" "$debug" 2> /dev/null; }
wait_for orca_ready || fail "Orca did not start: $(cat orca.log)"

# said: every utterance so far, one a line, in order.
said() { sed -n "s/^.* SPEECH OUTPUT: '\(.*\)' \?\({'established.*\| [^']*\)\?$/\1/p" "$debug"; }
mark=0
# spoken_since_mark: the utterances since the last mark.
spoken_since_mark() { said | tail -n +"$((mark + 1))"; }
set_mark() { mark=$(said | wc -l); }
# hears <pattern>: waits until an utterance since the mark matches the extended pattern.
heard_pattern=
said_since_mark() { spoken_since_mark | grep -Eq -- "$heard_pattern"; }
# A loaded machine can stall Orca, or the key events it takes in, for many seconds.
hears() {
    heard_pattern=$1
    local tries=300 # 60 s
    until said_since_mark; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.2
    done
}
expect() { # expect <what> <pattern>
    hears "$2" || {
        said_in_step
        cat transcript >&2
        # Orca's whole debug file beside the transcript, to see what it made of each event.
        [ -z "$transcript_copy" ] || cp "$debug" "$transcript_copy.orca-debug"
        fail "Orca did not say $1"
    }
}

port=$((1024 + RANDOM % 18000))
printf 'PORT: %s\r\nINTV: 0\r\nDURN: 5\r\nALRT: Y\r\nAMSG: N\r\n' "$port" > Mirelox_Monitor.set
set_mark
window_mark=$mark
"$monitor" > program.log 2>&1 &
pid=$!
wait_for find_window || fail "the window did not appear"
activated() {
    xdotool windowactivate "$window" > /dev/null 2>&1 || true
    sleep 0.1
    [ "$(xdotool getactivewindow 2> /dev/null)" = "$window" ]
}
wait_for activated || fail "the window could not be activated"

# Each step: its name in the transcript, the keys or clicks, then what Orca must have said.
written=0 # utterances already in the transcript
step() { printf -- '--- %s\n' "$*" >> transcript; set_mark; written=$mark; }
said_in_step() {
    said | tail -n +"$((written + 1))" | sed 's/^/    /' >> transcript
    written=$(said | wc -l)
}
check() { # check <what> <pattern>: waits for it, then gives Orca a moment to say more
    expect "$1" "$2"
    sleep 0.5
    said_in_step
}
: > transcript
# Once a step is done, the count of utterances matching the pattern since its mark.
times_said() { spoken_since_mark | grep -Ec -- "$1" || true; }

step "window shown: the focus rests on the log, and the banner is said"
mark=$window_mark written=$window_mark
expect "that the focus is on the message log" '^message log'
check "the banner" '^notification Mirelox monitor not active\.$'

step "START clicked"
xdotool mousemove --window "$window" 300 325 click 1
check "the banner's new text" 'No Mirelox UDP broadcast detected'
step "a click into the log: the focus goes back to the log"
xdotool mousemove --window "$window" 150 120 click 1
check "the log on the click" '^message log'

record() { printf 'Mirelox|2.7.0|M|%s|1234|-12|1500|~|%s' "$1" "$2" > "/dev/udp/127.0.0.1/$port"; }
line_of() { printf '1234 -12      1500 ~ %s' "$1"; }
step "two plain lines, the first records the decoder sends"
record ooooooo "CQ W9AAA EN52"
record ooooooo "W9AAA K1ONE -05"
check "the banner's change when the decoder is heard" 'Mirelox v2\.7\.0 UDP broadcast detected'
sleep 1
said_in_step
[ "$(times_said 'W9AAA')" -eq 0 ] || fail "a plain line was spoken: $(spoken_since_mark)"

step "an alert line: its message first, briefly"
record ooooAoo "CQ K1ONE FN42"
check "the alert's message" "^notification Alert: CQ K1ONE FN42\.\$"
sleep 1
said_in_step
[ "$(times_said 'CQ K1ONE FN42')" -eq 1 ] || fail "the alert was not said once: $(spoken_since_mark)"

# hold <keys...>: pressed in turn and let go only after a moment, as a hand does. Orca says a
# line only if the caret's move reaches it before the keys' release, which a slow (sanitizer)
# build can send later than a quick xdotool key lets go.
hold() {
    local key
    for key in "$@"; do xdotool keydown "$key"; done
    sleep 0.4
    for ((key = $#; key > 0; key--)); do xdotool keyup "${!key}"; done
}

step "Up: the line above the newest, whole"
hold Up
check "the whole line above the alert" "^$(line_of 'W9AAA K1ONE -05')\.?\$"
[ "$(times_said '^notification (alert|call)')" -eq 0 ] || fail "a plain line was said with a kind: $(spoken_since_mark)"
step "Up again: the first line, a CQ call"
hold Up
expect "the first line" "^$(line_of 'CQ W9AAA EN52')\.?\$"
check "that the line is a call" '^notification call\.$'

step "Ctrl+End: the newest line, an alert"
hold ctrl End
expect "the newest line" "^$(line_of 'CQ K1ONE FN42')\.?\$"
check "that the line is an alert" '^notification alert\.$'
step "Page Up: a screenful up, here the oldest line"
hold Prior
check "the oldest line" "^$(line_of 'CQ W9AAA EN52')\.?\$"

step "Escape: the ringing alert is muted"
xdotool key Escape
check "that the alert sound stopped" 'alert sound stopped'

step "allow sound clicked"
xdotool mousemove --window "$window" 322 355 click 1
check "the check box's new state" 'allow sound (not )?checked'

step "Ctrl+F: the find bar"
xdotool key ctrl+f
check "the find field" '^notification Find'
step "K1ONE typed"
xdotool type --delay 80 K1ONE
check "the count and the matched line" "1 of 2: $(line_of 'W9AAA K1ONE -05')"
sleep 1
said_in_step
[ "$(times_said '1 of 2')" -eq 1 ] || fail "the count was not said once: $(spoken_since_mark)"
[ "$(times_said 'selected')" -eq 0 ] || fail "a selection was said: $(spoken_since_mark)"
step "Enter: the next match, without the one before"
xdotool key Return
check "the next match" "2 of 2: $(line_of 'CQ K1ONE FN42')"
[ "$(times_said 'selected')" -eq 0 ] || fail "a selection was said: $(spoken_since_mark)"
step "Escape: the find bar closes, the focus is back on the log"
xdotool key Escape
check "the log" '^message log'

step "Menu key: the log's context menu"
xdotool key Menu
check "the menu's first entry" '^(Copy|Select All)'
step "Up from the first entry: the menu wraps to its last"
hold Up
check "the menu's last entry" '^Default Alert Sound'
step "Enter: the default alert sound chosen from the menu"
xdotool key Return
check "that the default sound is set" 'default alert sound set'

step "Ctrl+S: the log saved through the file dialog"
xdotool key ctrl+s
dialog_up() { xdotool search --onlyvisible --pid "$pid" --name 'Save Log As' > /dev/null 2>&1; }
wait_for dialog_up || fail "the save dialog did not open"
sleep 1
# The dialog proposes the home folder, and its name field holds the focus and the proposed name.
xdotool key ctrl+a
xdotool type --delay 100 heard-log.txt
sleep 0.5
xdotool key Return
check "the saved log" 'Log saved to heard-log\.txt'
[ -s "$HOME/heard-log.txt" ] || fail "the log was not saved"

step "F8: the alert line, selected, without the line it left"
xdotool key F8
check "the alert line F8 selects" "^notification $(line_of 'CQ K1ONE FN42')\. alert\.\$"
[ "$(times_said 'selected')" -eq 0 ] || fail "a selection was said: $(spoken_since_mark)"

# Character review on the alert line "1234 -12      1500 ~ CQ K1ONE FN42".
step "End: the end of the line"
hold End
check "the line's end" '^(newline|blank|end of line)'
step "Left: the last character"
hold Left
check "the last character" '^2$'
step "Ctrl+Left: the last word"
hold ctrl Left
check "the last word" '^FN42$'
step "Ctrl+Left again: the call sign"
hold ctrl Left
check "the call sign" '^K1ONE$'
step "Right: its second character"
hold Right
check "the second character" '^1$'

step "STOP clicked"
xdotool mousemove --window "$window" 300 325 click 1
check "the banner's text after STOP" 'Mirelox monitor not active'
step "Space on the focused START button"
xdotool key space
check "the new caption of the focused button" 'No Mirelox UDP broadcast detected\. STOP\.'

# A busy band: alerts come faster than they can be said. Each is said or counted in a later
# announcement, speech ends soon after the band, and the banner's change at the decoder's silence
# is heard soon after it. Nothing here is timed by sleeping: each wait is for what Orca says or
# for the simulator to end, with a generous limit.
step "a busy band: $busy_band"
# band_fail <message>: the transcript, and beside its copy Orca's debug file and the sound's times.
band_fail() {
    said_in_step
    cat transcript >&2
    [ -z "$transcript_copy" ] || cp "$debug" "$transcript_copy.orca-debug"
    [ -z "$transcript_copy" ] || cp "$sound_times" "$transcript_copy.sound-times"
    fail "$@"
}
# now: seconds since the epoch, with milliseconds.
now() { date +%s.%3N; }
band_start=$(now)
"$sim" --port "$port" $busy_band --quiet > sim.log || fail "the simulator failed: $(cat sim.log)"
band_end=$(now)
alerts_sent=$(sed -n 's/.* \([0-9]*\) alert.*/\1/p' sim.log)
[ -n "$alerts_sent" ] && [ "$alerts_sent" -gt 0 ] || fail "the band held no alert: $(cat sim.log)"
# The banner changes once the decoder has been silent for about 15 s.
heard_pattern='No Mirelox UDP broadcast detected'
tries=300 # 60 s
until said_since_mark; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || band_fail "Orca did not say the banner's change after the band"
    sleep 0.2
done
# When Orca spoke it, from the time stamp of its debug line: a poll of a long debug file on a
# loaded machine can be seconds late.
banner_told=$(date -d "$(grep -a 'SPEECH OUTPUT: .*No Mirelox UDP broadcast detected' "$debug" |
    tail -n 1 | cut -d ' ' -f 1)" +%s.%3N)
# Then until the speech has been over for a while: silence as the last change, 3 s old.
speech_over() {
    local last
    last=$(tail -n 1 "$sound_times")
    [[ $last == silence* ]] && awk -v t="${last#silence }" -v now="$(now)" 'BEGIN { exit !(now - t > 3) }'
}
tries=300
until speech_over; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || band_fail "the speech did not end: $(tail -n 3 "$sound_times")"
    sleep 0.2
done
said_in_step

# Every alert is said ("Alert: ...") or counted ("3 more alerts, newest: ..."), once.
band_said=$(spoken_since_mark)
alerts_told=$(printf '%s\n' "$band_said" |
    grep -oE 'Alert: |[0-9]+ (more )?alerts, newest' |
    awk '/^Alert/ { n += 1; next } { n += $1 } END { print n + 0 }')
alert_announcements=$(printf '%s\n' "$band_said" | grep -cE 'Alert: |alerts, newest' || true)
# The speech heard after the band: the end of the last sound that began before the banner was
# told, and the start of the banner's own (or, were it queued behind other speech, the end of
# that speech).
read -r alerts_end banner_heard < <(awk -v told="$banner_told" '
    $1 == "sound" && $2 < told - 0.3 { before = 1; next }
    $1 == "silence" && before && !banner { alerts_end = $2; before = 0; next }
    $1 == "sound" && $2 >= told - 0.3 && !banner { banner = $2 }
    END { print (alerts_end ? alerts_end : 0), (banner ? banner : 0) }' "$sound_times")
figures=$(awk -v s="$band_start" -v e="$band_end" -v a="$alerts_end" -v b="$banner_heard" \
    -v told="$banner_told" -v sent="$alerts_sent" -v counted="$alerts_told" \
    -v notes="$alert_announcements" 'BEGIN {
        printf "band %.1f s, %d alerts sent, %d said or counted in %d announcements\n", e - s, sent, counted, notes
        printf "speech of the band ends %.1f s after its last record\n", a - e
        printf "banner told %.1f s and heard %.1f s after the last record\n", told - e, b - e
    }')
printf '%s\n' "$figures" | sed 's/^/    /' >> transcript
[ "$alerts_told" -eq "$alerts_sent" ] ||
    band_fail "$alerts_told alerts said or counted of $alerts_sent sent: $band_said"
# Each announcement takes seconds to say: one every 2 s at most, or speech falls behind.
awk -v n="$alert_announcements" -v s="$band_start" -v b="$banner_told" \
    'BEGIN { exit !(n <= (b - s) / 2 + 1) }' ||
    band_fail "$alert_announcements announcements of alerts: $band_said"
[ "${ORCA_BAND_GOALS:-0}" = 1 ] || alerts_end=$band_end banner_heard=$band_end
awk -v a="$alerts_end" -v e="$band_end" 'BEGIN { exit !(a > 0 && a - e <= 15) }' ||
    band_fail "the band's speech did not end within 15 s of its last record: $figures"
awk -v b="$banner_heard" -v e="$band_end" 'BEGIN { exit !(b > 0 && b - e <= 20) }' ||
    band_fail "the banner was not heard within 20 s of the last record: $figures"

cat transcript
if [ -n "$transcript_copy" ]; then
    cp transcript "$transcript_copy"
    cp "$debug" "$transcript_copy.orca-debug"
    cp "$sound_times" "$transcript_copy.sound-times"
fi
echo "PASS: Orca said each step's text"
