#!/usr/bin/env bash
# Installs the Debian packages Kelvane builds and tests with, skipping those
# already present. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
    cmake g++ make pkg-config zip unzip
    qt6-base-dev qt6-websockets-dev
    liblua5.1-0-dev libtolua++5.1-dev
    libsqlite3-dev libspdlog-dev libzip-dev libsodium-dev libpugixml-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    python3-jieba
    libunwind-dev libdw-dev
    xvfb xdotool fonts-wqy-microhei
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
install() {
    $SUDO apt-get update -qq
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
}
# One retry after a fresh index: mirrors sometimes rotate mid-install.
install || { sleep 5; install; }
