#!/usr/bin/env bash
# Installs what the build and the tests need on Debian; skips what is already there.
set -euo pipefail
pkgs=(cmake g++ make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
      binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64 xvfb xauth x11-utils
      fonts-wine fonts-wqy-zenhei locales imagemagick googletest libgtest-dev python3
      libcli11-dev nlohmann-json3-dev libssl-dev osslsigncode openssl libgnutls30 liblzma-dev dpkg-dev xz-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# liblzma for the Windows programs, from Debian's source package (kept in build/deps).
"$(dirname "$0")/build-liblzma-mingw.sh"
