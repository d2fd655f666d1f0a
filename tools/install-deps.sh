#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing KESP need,
# but only those that are missing, so that a machine that has them all is
# left alone. "build" installs what the programs need; "test" adds what the
# tests and benchmarks need (GoogleTest, Google Benchmark, an X server, sox,
# ImageMagick, clang, Debian's /usr/bin/python3, a private session bus with
# playerctl, the launcher and manual checkers, Snapcast's server and client
# for the multiroom output, stress-ng for the soak runs, and mpv, strace and ss
# for the desktop benchmarks).
set -euo pipefail

what=${1:-build}

build_pkgs=(cmake ninja-build g++ pkg-config make
            libsdl2-dev libx11-dev libcue-dev libsndfile1-dev libcdio-dev libcdio-paranoia-dev
            libpng-dev libsdbus-c++-dev libudev-dev unifont
            libdiscid-dev libcurl4-openssl-dev nlohmann-json3-dev libsamplerate0-dev)
test_pkgs=(libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick sox libsox-fmt-all
           flac clang dbus-daemon dbus-bin playerctl desktop-file-utils man-db groff-base python3
           snapserver snapclient stress-ng mpv strace iproute2)

pkgs=("${build_pkgs[@]}")
[ "$what" = test ] && pkgs+=("${test_pkgs[@]}")

# Without apt the build would fail later with a worse message: stop here.
if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: this script knows Debian's apt-get only; please install the equivalents of:" >&2
  printf '  %s\n' "${pkgs[@]}" >&2
  exit 1
fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo resets the environment, so the frontend goes on its command line.
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: missing packages and not root (no sudo): ${missing[*]}" >&2
  exit 1
fi

# Debian's snapserver and snapclient enable their systemd units on install and
# start them at once (their SysV scripts start nothing unless /etc/default says
# START_SNAPSERVER=true or START_SNAPCLIENT=true). The tests run instances of
# their own on 127.0.0.1, and installing what they need must not leave a
# network server running: while apt sets the packages up on a running systemd,
# their units are masked for this boot only, which the packages' start step
# respects, and afterwards they are disabled, so that nothing of them runs,
# now or after a reboot, until the user enables it.
quiet_units=()
for p in "${missing[@]}"; do
  case $p in snapserver | snapclient) quiet_units+=("$p.service") ;; esac
done
masked=no
unmask() {
  [ $masked = no ] || "${as_root[@]}" systemctl unmask --runtime --quiet "${quiet_units[@]}" || true
  masked=no
}
if [ ${#quiet_units[@]} -gt 0 ] && [ -d /run/systemd/system ]; then
  trap unmask EXIT
  "${as_root[@]}" systemctl mask --runtime --quiet "${quiet_units[@]}"
  masked=yes
fi

echo "install-deps: installing ${missing[*]}"
# -q keeps apt's messages (what it fetches, unpacks and sets up) but drops the
# progress bars, which a log or a pipe shows as noise.
"${as_root[@]}" apt-get -q update
"${as_root[@]}" apt-get -q install -y --no-install-recommends "${missing[@]}"

if [ ${#quiet_units[@]} -gt 0 ]; then
  unmask
  trap - EXIT
  # systemctl edits the links without a running systemd too (a container).
  if command -v systemctl >/dev/null 2>&1; then
    "${as_root[@]}" systemctl disable --quiet "${quiet_units[@]}" 2>/dev/null || true
  fi
  echo "install-deps: ${quiet_units[*]} installed for the tests and left disabled" \
       "(systemctl enable --now UNIT to run one)"
fi
