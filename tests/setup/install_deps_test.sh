#!/usr/bin/env bash
# tools/install-deps.sh against stand-ins for id, sudo, dpkg-query and apt-get
# on a PATH of their own: what it installs, how it calls apt through sudo, that
# apt's own output reaches the user, and that a machine without apt fails.
# Usage: install_deps_test.sh INSTALL-DEPS
set -u
script=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# fake DIR UID INSTALLED...: stand-ins in DIR; id -u says UID; dpkg-query calls
# the named packages installed and all others missing; apt-get logs its
# arguments and DEBIAN_FRONTEND and prints a line as apt does.
fake() {
  local dir=$1 uid=$2; shift 2
  mkdir -p "$dir"
  printf '#!%s\necho %s\n' "$bash" "$uid" > "$dir/id"
  printf '#!%s\nfor p in %s; do [ "$p" = "${@: -1}" ] && { printf "install ok installed"; exit 0; }; done\nexit 1\n' \
    "$bash" "$*" > "$dir/dpkg-query"
  printf '#!%s\necho "apt-get $* frontend=${DEBIAN_FRONTEND:-unset}" >> %s/apt.log\necho "apt-get $2" >> %s/order.log\necho "apt says: $*"\n' \
    "$bash" "$work" "$work" > "$dir/apt-get"
  printf '#!%s\necho "systemctl $*" >> %s/order.log\n' "$bash" "$work" > "$dir/systemctl"
  chmod +x "$dir"/*
}
with_sudo() {  # a sudo that resets the environment as Debian's does
  printf '#!%s\necho "sudo $*" >> %s/sudo.log\nexec /usr/bin/env -i PATH="$PATH" "$@"\n' \
    "$bash" "$work" > "$1/sudo"
  chmod +x "$1/sudo"
}
run() {  # run BIN-DIR ARGS...: the script with BIN-DIR as the whole PATH
  local dir=$1; shift
  rm -f "$work/apt.log" "$work/sudo.log" "$work/order.log"
  env -i PATH="$dir" DEBIAN_FRONTEND=readline "$bash" "$script" "$@" > "$work/out" 2> "$work/err"
}

# A user with sudo, the test packages asked for, cmake already there.
fake "$work/user" 1000 cmake
with_sudo "$work/user"
run "$work/user" test
[ $? -eq 0 ] || fail "install through sudo failed: $(cat "$work/err")"
grep -q "^sudo DEBIAN_FRONTEND=noninteractive apt-get" "$work/sudo.log" 2>/dev/null ||
  fail "sudo is not given DEBIAN_FRONTEND: $(cat "$work/sudo.log" 2>/dev/null)"
grep -q "install .*frontend=noninteractive" "$work/apt.log" 2>/dev/null ||
  fail "apt-get install does not see the frontend: $(cat "$work/apt.log" 2>/dev/null)"
grep -q "^apt says: .*install" "$work/out" || fail "apt-get install's output is hidden"
install=$(grep " install " "$work/apt.log" 2>/dev/null)
for p in python3 libgtest-dev libbenchmark-dev libsdl2-dev; do
  [[ " $install " == *" $p "* ]] || fail "$p is not installed: $install"
done
[[ " $install " == *" cmake "* ]] && fail "an installed package is installed again: $install"
grep -q "update" "$work/apt.log" 2>/dev/null || fail "apt-get update is not run"

# Snapcast's server and client, installed for the tests, are left disabled
# and, under a running systemd, masked for this boot while apt sets them up
# (their packages start them otherwise), unmasked after.
order=$(tr '\n' ';' < "$work/order.log" 2>/dev/null)
[[ "$order" == *"apt-get install;systemctl"*"disable --quiet snapserver.service snapclient.service;"* ]] ||
  fail "snapserver and snapclient are not disabled after apt: $order"
if [ -d /run/systemd/system ]; then
  [[ "$order" == *"mask --runtime --quiet snapserver.service snapclient.service;"*"apt-get install;"*"unmask --runtime"* ]] ||
    fail "under systemd the units are not masked while apt installs them: $order"
elif unshare -m true 2>/dev/null; then
  # A running systemd as the script sees one, in a mount namespace of its own.
  rm -f "$work/order.log"
  unshare -m "$bash" -c 'mount -t tmpfs none /run/systemd && mkdir /run/systemd/system &&
    env -i PATH="$1" DEBIAN_FRONTEND=readline "$2" "$3" test' _ "$work/user" "$bash" "$script" >/dev/null 2>&1 ||
    fail "install under a (stand-in) running systemd failed"
  order=$(tr '\n' ';' < "$work/order.log" 2>/dev/null)
  [[ "$order" == "systemctl mask --runtime --quiet snapserver.service snapclient.service;apt-get update;apt-get install;systemctl unmask --runtime --quiet snapserver.service snapclient.service;systemctl disable --quiet snapserver.service snapclient.service;" ]] ||
    fail "under systemd: mask, apt, unmask, disable expected: $order"
else
  echo "the units' mask under a running systemd: not checked (no mount namespace here)"
fi
# Already installed: not touched.
fake "$work/snap" 1000 snapserver snapclient
with_sudo "$work/snap"
run "$work/snap" test
grep -q "snap" "$work/order.log" 2>/dev/null && fail "installed Snapcast units are touched: $(cat "$work/order.log")"

# The build packages only: no test package.
run "$work/user" build
install=$(grep " install " "$work/apt.log" 2>/dev/null)
[[ " $install " == *" libgtest-dev "* ]] && fail "build installs the test packages: $install"

# Root without sudo calls apt-get itself, with the frontend set.
fake "$work/root" 0
run "$work/root" build
[ $? -eq 0 ] || fail "install as root failed: $(cat "$work/err")"
grep -q "install .*frontend=noninteractive" "$work/apt.log" 2>/dev/null ||
  fail "root's apt-get does not see the frontend: $(cat "$work/apt.log" 2>/dev/null)"

# Everything installed: apt is not called.
fake "$work/done" 1000 cmake ninja-build g++ pkg-config make libsdl2-dev libx11-dev libcue-dev \
  libsndfile1-dev libcdio-dev libcdio-paranoia-dev libpng-dev libsdbus-c++-dev libudev-dev unifont \
  libdiscid-dev libcurl4-openssl-dev nlohmann-json3-dev libsamplerate0-dev
run "$work/done" build
[ $? -eq 0 ] || fail "a complete machine fails"
[ -e "$work/apt.log" ] && fail "apt-get runs on a complete machine"

# Not root and no sudo: it fails, naming the packages.
fake "$work/nosudo" 1000
run "$work/nosudo" build
[ $? -ne 0 ] || fail "missing packages without sudo exit 0"
grep -q "libsdl2-dev" "$work/err" || fail "missing packages are not named without sudo"

# No apt at all: it names every package and fails.
mkdir "$work/none"
run "$work/none" test
[ $? -ne 0 ] || fail "a machine without apt exits 0"
for p in libsdl2-dev libgtest-dev python3; do
  grep -q "^  $p$" "$work/err" || fail "$p is not named without apt: $(cat "$work/err")"
done

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
