#!/usr/bin/env bash
# Installs the .deb packages that cpack made in BUILD/packages on this system (root,
# no nokra installed yet), runs both tools from /usr/bin, builds this consumer with
# find_package and with pkg-config against the system copy, then removes the packages
# and checks that nothing of them is left. Removes them on failure too.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
runtime=$(find "$build/packages" -name 'nokra_*.deb' -print -quit)
dev=$(find "$build/packages" -name 'nokra-dev_*.deb' -print -quit)
[[ -n $runtime && -n $dev ]] || { echo "no packages in $build/packages: run cpack first" >&2; exit 1; }
fail() { echo "deb check: $*" >&2; exit 1; }
installed() { [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == *"ok installed" ]]; }
# Outputs go to grep whole (<<<): under pipefail, `cmd | grep -q` fails when grep stops
# reading early and cmd dies of SIGPIPE.
for package in nokra nokra-dev; do
  ! installed "$package" || fail "$package is installed already; this check wants a clean system"
done
[[ ! -e /usr/include/nokra ]] || fail "/usr/include/nokra exists already"

work=$(mktemp -d)
cleanup() {
  dpkg -P nokra-dev nokra >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
dpkg -i "$runtime" "$dev" >/dev/null
dpkg -L nokra nokra-dev | sort -u >"$work/files"
grep -q 'libnokra\.so\.0 ' <<<"$(ldconfig -p)" || fail "ldconfig does not know libnokra.so.0"

# Both tools, from the PATH, with nothing but the system's library path.
cp -r "$here/../sdk" "$work/sdk"
env -u LD_LIBRARY_PATH encoding-setter EUC "$work/sdk"
grep -q 'value="EUC"' "$work/sdk/tools/ant/main_rules.xml" || fail "encoding-setter did not set the value"
[[ $(printf 'abc' | env -u LD_LIBRARY_PATH nokra convert --from SJIS --to UTF-8) == abc ]] ||
  fail "nokra did not convert"

# The consumer, once through the CMake package and once through pkg-config, with no
# search path given: both find the system copy, and run against the shared library.
cmake -S "$here" -B "$work/build" -G Ninja >/dev/null
cmake --build "$work/build" >/dev/null
# shellcheck disable=SC2046
c++ "$here/main.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs nokra)
for program in "$work/build/consumer" "$work/consumer-pc"; do
  grep -Eq 'libnokra\.so\.0 => /(usr/)?lib/' <<<"$(ldd "$program")" ||
    fail "$program does not use the system's libnokra"
  env -u LD_LIBRARY_PATH "$program"
done

dpkg -r nokra-dev nokra >/dev/null
for package in nokra nokra-dev; do
  ! installed "$package" || fail "$package is still installed"
done
left=0
while read -r path; do
  # Directories the system owns (/usr, /usr/lib/...) stay; everything of ours goes.
  if [[ -e $path && ! -d $path ]] || [[ -d $path && $path == */nokra ]]; then
    echo "left behind: $path" >&2
    left=1
  fi
done <"$work/files"
((left == 0)) || fail "dpkg -r left files behind"
! grep -q 'libnokra\.so' <<<"$(ldconfig -p)" || fail "ldconfig still lists libnokra"
# dpkg keeps a record of a removed package with maintainer scripts until it is purged.
dpkg -P nokra-dev nokra >/dev/null 2>&1 || true
! dpkg-query -W nokra nokra-dev >/dev/null 2>&1 || fail "dpkg still has a record after the purge"
echo "deb check passed ($(basename "$runtime"), $(basename "$dev"))"
