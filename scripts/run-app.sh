#!/usr/bin/env bash
# Installs what is needed, builds, and starts the local host server through
# the application's service mode (which prepares the data folder and the
# pairing token and then becomes the host server on 127.0.0.1:43117).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
echo "Pairing token file: ${XDG_DATA_HOME:-$HOME/.local/share}/VirureVOR/host-data/pairing-token"
exec build/bin/virurevor --serve-host
