#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarvex needs (only
# packages: the udev rule is scripts/install-udev-rule.sh's, which ./run.sh calls).
# Safe to run repeatedly: it only calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-37 libgtk-3-dev adwaita-icon-theme
  wx3.2-i18n
  libsqlite3-dev sqlite3
  libcairo2-dev libpango1.0-dev libgtk-3-dev
  libminizip-dev libpugixml-dev libxlsxwriter-dev libexpat1-dev zlib1g-dev
  libgsf-1-dev
  unixodbc-dev libsqliteodbc
  python3 python3-openpyxl python3-xlwt libreoffice-calc-nogui
  libhidapi-dev libudev-dev
  portaudio19-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-wqy-zenhei
  xdg-utils libfile-mimeinfo-perl poppler-utils
  desktop-file-utils appstream shared-mime-info libglib2.0-bin lintian dpkg-dev file binutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
