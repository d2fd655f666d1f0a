#!/usr/bin/env bash
# `make configure-run`, the configure step of `make run`, on a machine without
# GoogleTest and Google Benchmark: in a private mount namespace, empty folders
# and files are bound over their headers, libraries, CMake and pkg-config files,
# so that CMake sees the machine that only the build packages were installed on.
# Usage: run_build_without_test_packages.sh SOURCE-DIR
set -u
src=$1
if [ "${KESP_HIDDEN:-}" != 1 ]; then
  if unshare -m true 2>/dev/null; then ns=(unshare -m)
  elif unshare -rm true 2>/dev/null; then ns=(unshare -rm)
  else echo "no private mount namespace here (unshare -m fails): skipped"; exit 77; fi
  # The folder is made and removed out here: inside, its files are mounted over.
  work=$(mktemp -d)
  mkdir "$work/empty"
  : > "$work/empty-file"
  KESP_HIDDEN=1 KESP_WORK=$work "${ns[@]}" bash "$0" "$@"
  rc=$?
  rm -rf "$work"
  exit $rc
fi

work=$KESP_WORK
lib=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
for d in /usr/include/gtest /usr/include/gmock /usr/include/benchmark /usr/src/googletest \
         /usr/src/gtest /usr/src/gmock "$lib"/cmake/GTest "$lib"/cmake/benchmark; do
  [ -d "$d" ] && { mount --bind "$work/empty" "$d" || exit 1; }
done
for f in "$lib"/libgtest* "$lib"/libgmock* "$lib"/libbenchmark* \
         "$lib"/pkgconfig/gtest*.pc "$lib"/pkgconfig/gmock*.pc "$lib"/pkgconfig/benchmark*.pc; do
  [ -e "$f" ] && { mount --bind "$work/empty-file" "$f" || exit 1; }
done

# The hiding works: the full configure, tests on, fails as on a fresh machine.
if cmake -S "$src" -B "$work/full" -G Ninja >"$work/full.log" 2>&1; then
  echo "FAIL: the full build configured with GoogleTest hidden; the hiding missed something"
  exit 1
fi
grep -q "GTest" "$work/full.log" || { echo "FAIL: the full configure failed for another reason:"; cat "$work/full.log"; exit 1; }

if ! make -s -C "$src" configure-run RUN_BUILD="$work/run" >"$work/run.log" 2>&1; then
  echo "FAIL: make configure-run needs a test package:"
  cat "$work/run.log"
  exit 1
fi
for t in kesp mscdex; do
  grep -q "^build $t:" "$work/run/build.ninja" || { echo "FAIL: the run build has no $t"; exit 1; }
done
echo "make configure-run works without the test packages"
