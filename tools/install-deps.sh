#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing KESP need,
# but only those that are missing, so that a machine that has them all is
# left alone. "build" installs what the programs need; "test" adds what the
# tests and benchmarks need (an X server, sox, ImageMagick, clang, a private
# session bus with playerctl, the launcher and manual checkers).
set -euo pipefail

what=${1:-build}

build_pkgs=(cmake ninja-build g++ pkg-config make
            libsdl2-dev libcue-dev libsndfile1-dev libcdio-dev libcdio-paranoia-dev
            libpng-dev libsdbus-c++-dev unifont)
test_pkgs=(libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick sox libsox-fmt-all
           flac clang dbus-daemon dbus-bin playerctl desktop-file-utils man-db groff-base)

pkgs=("${build_pkgs[@]}")
[ "$what" = test ] && pkgs+=("${test_pkgs[@]}")

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: this script knows Debian's apt-get only; please install the equivalents of:" >&2
  printf '  %s\n' "${pkgs[@]}" >&2
  exit 0
fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
    echo "install-deps: missing packages and not root (no sudo): ${missing[*]}" >&2
    exit 1
  fi
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
