#!/usr/bin/env bash
# Installs everything the program and its tests need on a Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev libgl-dev
  qt6-translations-l10n qt6-qpa-plugins qt6-image-formats-plugins
  libsqlite3-dev sqlite3 zlib1g-dev libminizip-dev libexpat1-dev libxlsxwriter-dev libssl-dev
  fonts-noto-cjk fonts-wqy-zenhei locales xvfb xauth xdotool pigz poppler-utils
  postgresql-15 libqt6sql6-psql libpq-dev
  qt6-charts-dev
  libpoppler-qt6-dev libtesseract-dev tesseract-ocr-chi-sim tesseract-ocr-eng
)
# postgresql-15 is the server edition's engine. On Debian its package sets up
# and starts a cluster of its own ("15/main"); neither the program nor the
# tests use it: the tests start a throw-away cluster of their own on a socket
# in a temporary folder, without any TCP port (tests/support/pg-cluster.sh).
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# The widget tests and the program run with a Chinese locale.
if ! grep -qix 'zh_CN\.utf8' <<<"$(locale -a 2>/dev/null)"; then
  $SUDO sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
