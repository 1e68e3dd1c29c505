#!/usr/bin/env bash
# Installs every Debian package QUENBAR needs to build, run and test.
# Only missing packages are fetched, so a second run takes seconds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libjpeg62-turbo-dev libstb-dev
  libass-dev libpango1.0-dev libcairo2-dev fonts-dejavu-core fonts-droid-fallback
  libdvdnav-dev libdvdread-dev
  libgtest-dev
  clang libclang-rt-14-dev
  ffmpeg imagemagick netpbm vcdimager dvdauthor genisoimage lsdvd handbrake-cli xorriso parallel
  xvfb xauth xdotool
  desktop-file-utils librsvg2-bin
  python3 python3-gi gir1.2-gtk-3.0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
