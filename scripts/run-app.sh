#!/usr/bin/env bash
# Installs what is needed, builds, and starts the local stand-in host server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

data="${XDG_DATA_HOME:-$HOME/.local/share}/VirureVOR/host-data"
mkdir -p "$data/data"
chmod 700 "$data"
token_file="$data/data/pairing-token"
if [ ! -s "$token_file" ]; then
    (umask 077; head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$token_file")
fi
export VANTORO_TOKEN="$(cat "$token_file")"
export VANTORO_DATA_DIR="$data"
export HOSTNAME=127.0.0.1
export PORT="${PORT:-43117}"
echo "Pairing token file: $token_file"
exec build/hostd/virurevor-host
