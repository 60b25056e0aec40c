#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# and only those that are missing. Does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n
  libsdl2-dev
  libfreetype-dev libfontconfig-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libvorbis-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils libgl1-mesa-dri libglx-mesa0 libxcb1-dev
  libxdamage-dev openbox xdotool libsm-dev libice-dev
  dbus-daemon
  # the scenarios' small readers of pictures, sounds and the X screen
  python3
  # ss (a scenario sees the connection a stopped session manager has not taken)
  iproute2
  libpixman-1-dev libcsv-dev
  clang libclang-rt-14-dev lld
  ccache
  # glibc's messages in the desktop's language (the system's reasons in boxes)
  libc-l10n
  # the sources of the locales a test makes (a desktop whose character set is not UTF-8)
  locales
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

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
