#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, when missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config binutils clang-14 clang-format-14 libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-charts-dev qt6-svg-dev
    qt6-translations-l10n
    libqt6opengl6-dev libxkbcommon-dev libgl-dev zlib1g-dev
    nlohmann-json3-dev libcli11-dev libspdlog-dev clang-tidy-14 libsqlite3-dev libpq-dev
    libhidapi-dev libzint-dev zint zbar-tools libxlsxwriter-dev
    libopencore-amrnb-dev libsndfile1-dev libsoxr-dev ffmpeg
    xvfb x11-utils xauth imagemagick python3-openpyxl fonts-dejavu-core
    dpkg-dev desktop-file-utils pngquant
    postgresql-15
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # The book tests start their own PostgreSQL server: no default cluster, no daemon.
    "${sudo_cmd[@]}" mkdir -p /etc/postgresql-common/createcluster.d
    echo "create_main_cluster = false" |
        "${sudo_cmd[@]}" tee /etc/postgresql-common/createcluster.d/nerim-no-main-cluster.conf >/dev/null
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
