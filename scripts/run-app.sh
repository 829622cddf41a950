#!/usr/bin/env bash
# Installs what is needed, builds, and opens the application's main window.
# At start-up the application registers the local host service (the same
# executable in service mode, which prepares the data folder and the pairing
# token and then becomes the host server on 127.0.0.1:43117), connects this
# computer as a saved host and lists its conversations.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the window runs on the offscreen platform (set DISPLAY to see it)."
    export QT_QPA_PLATFORM=offscreen
fi
echo "Pairing token file: ${XDG_DATA_HOME:-$HOME/.local/share}/VirureVOR/host-data/pairing-token"
exec build/bin/virurevor "$@"
