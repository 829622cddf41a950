#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb) under a window manager
# (openbox), as a person's desktop would run the application: real windows,
# real activation and focus changes, the toolkit's own dialogs. A session bus
# of its own carries the desktop's accessibility (AT-SPI) switched on, as most
# desktops run it for their own tools, with no screen reader running. Each
# call starts its own server on a free display number, so tests run side by
# side; everything it started ends with the command.
#
# Usage: on-x-display.sh COMMAND [ARGUMENT...]
set -euo pipefail

for tool in Xvfb openbox xprop dbus-daemon dbus-send; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "on-x-display: $tool is not installed (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
server=""
manager=""
bus=""
finish() {
    [ -n "$bus" ] && kill "$bus" 2>/dev/null || true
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

# The session bus, and the accessibility bus its launcher starts, switched on.
dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus-address" 4>"$work/bus-pid"
bus=$(tr -d '[:space:]' <"$work/bus-pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
export DBUS_SESSION_BUS_ADDRESS
if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>"$work/a11y.log"; then
    echo "on-x-display: the accessibility bus did not start:" >&2
    cat "$work/a11y.log" >&2
    exit 1
fi

export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
