#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root
# and they are missing. As another user it only says what is missing.
set -euo pipefail
packages=(cmake g++ make binutils python3 pkg-config
          libgtest-dev libgmock-dev libgif-dev libpng-dev libbenchmark-dev
          libdeflate-dev libjpeg62-turbo-dev help2man
          clang libclang-rt-14-dev
          libx11-dev xvfb xdotool imagemagick python3-pil)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "missing Debian packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
