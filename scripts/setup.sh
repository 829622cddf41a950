#!/usr/bin/env bash
# Installs the Debian packages the project needs (Debian 12). Safe to run again.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config lld
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0
    libssl-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libqrencode-dev libcpp-httplib-dev
    fonts-noto-cjk fonts-inter opencc
    qt6-webengine-dev libjs-marked qt6-pdf-dev git
    xvfb openbox x11-utils libx11-dev libxtst-dev libxcb1-dev dbus at-spi2-core python3-gi gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
