#!/usr/bin/env bash
# Installs the Debian packages Lorvane needs to build, test and run, and
# configures the build. Sourced by run.sh and test.sh.
set -euo pipefail

LORVANE_PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev
  libgif-dev
  qt6-base-dev libgl-dev qt6-qpa-plugins qt6-translations-l10n
  qt6-image-formats-plugins qt6-svg-dev
  libwmf-dev libemf2svg-dev fonts-urw-base35
  imagemagick gifsicle
  fonts-dejavu-core
  xvfb xauth
  clang libclang-rt-14-dev
)

lorvane_install_packages() {
  local missing=()
  for pkg in "${LORVANE_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

lorvane_build() {
  local build_dir="$1"
  shift
  cmake -S "$LORVANE_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$build_dir" -j2
}
