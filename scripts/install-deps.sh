#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need; does nothing when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-multimedia-dev
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-res0-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-icccm4-dev
  libxcb-xinput-dev libxcb-xkb-dev libxcb-composite0-dev libxkbcommon-dev libxkbcommon-x11-dev libx11-dev libxtst-dev xkb-data
  libsqlite3-dev libtesseract-dev tesseract-ocr-eng
  zlib1g-dev
  libsodium-dev qtkeychain-qt6-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-webengine-dev libqt6webenginecore6-bin
  xdg-utils xvfb x11-utils x11-xkb-utils openbox xclip xdotool fonts-dejavu-core adwaita-icon-theme gstreamer1.0-plugins-good gstreamer1.0-libav
  xterm at-spi2-core dbus-daemon dbus-bin python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
