#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need. Quick when all are present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libasio-dev nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libbrotli-dev libsodium-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-pipewire python3-dbus python3-gi
  libjpeg62-turbo-dev libtgowt-dev libabsl-dev libpulse-dev libyuv-dev
  libgtest-dev libgmock-dev libprotobuf-dev protobuf-compiler pulseaudio
  clang-19 libclang-rt-19-dev
  libayatana-appindicator3-1
  xvfb xauth dbus dbus-bin webkit2gtk-driver minisign python3-xlib procps
  fonts-noto-color-emoji fonts-noto-cjk
  rpm cpio desktop-file-utils appstream
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node/npm may come from elsewhere on this machine
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -ra missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
