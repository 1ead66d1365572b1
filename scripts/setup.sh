#!/usr/bin/env bash
# Installs everything Deverovu needs to build, run and test on Debian 12.
# Run as root (or with sudo available). Skips apt when every package is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  libcairo2-dev libpango1.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools sox
  libx11-dev libxcb1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libmagickwand-6.q16-dev
  clang libclang-rt-dev
  fonts-wqy-microhei fonts-dejavu-core fontconfig
  xvfb xauth xdotool openbox x11-apps x11-utils desktop-file-utils
  imagemagick netpbm pngcheck libtiff-tools giflib-tools libvips-tools libjpeg-turbo-progs
  python3 python3-lunardate lunar-date ncal librsvg2-bin libimage-exiftool-perl
  python3-pil python3-gi gir1.2-gdkpixbuf-2.0 giflib-tools pngcrush optipng
)

# One question to dpkg for every package (it answers for those it knows;
# the rest are missing).
declare -A installed=()
while read -r name want ok state; do
  if [ "$want $ok $state" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
