#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb) under a window manager
# (openbox), as a person's desktop would run the application: real windows,
# real activation and focus changes, the toolkit's own dialogs. Each call
# starts its own server on a free display number, so tests run side by side;
# both processes end with the command.
#
# Usage: on-x-display.sh COMMAND [ARGUMENT...]
set -euo pipefail

for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "on-x-display: $tool is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
server=""
manager=""
finish() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The server writes the display number it took once it accepts connections.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 1 300); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "on-x-display: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "on-x-display: Xvfb gave no display within 30 s" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

# openbox with its default configuration; it announces itself on the root
# window once it manages windows.
HOME_FOR_WM="$work/home"
mkdir -p "$HOME_FOR_WM"
HOME="$HOME_FOR_WM" XDG_CONFIG_HOME="$HOME_FOR_WM/.config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 1 300); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        break
    fi
    if ! kill -0 "$manager" 2>/dev/null; then
        echo "on-x-display: openbox did not start:" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "on-x-display: openbox did not take the display within 30 s" >&2
    exit 1
fi

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
