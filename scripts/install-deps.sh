#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running vantrel need, and only the
# ones that are missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libglfw3-dev python3-glad libstb-dev libx11-dev libfreetype-dev libharfbuzz-dev
  fonts-dejavu-core fonts-dejavu-extra libharfbuzz-bin libicu-dev libfribidi-dev
  unicode-data pango1.0-tools fonts-noto-cjk fonts-noto-color-emoji fonts-noto-core
  libgtest-dev libbenchmark-dev
  libgl1-mesa-dri xvfb xauth xdotool imagemagick x11-utils
  libxdamage-dev libxrandr-dev libcairo2-dev clang-14 libclang-rt-14-dev valgrind zlib1g-dev time
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
