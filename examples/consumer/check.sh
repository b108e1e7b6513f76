#!/usr/bin/env bash
# Installs the build tree BUILD into a temporary prefix, runs the installed tool on a
# copy of the sample SDK, and builds this consumer against the installed library,
# once with find_package and once with pkg-config. Works for static and shared builds.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name 'libnokra.*' -printf '%h\n' -quit)

# The installed tool runs from its prefix (a shared build finds its library there).
cp -r "$here/../sdk" "$work/sdk"
rules="$work/sdk/tools/ant/main_rules.xml"
env -u LD_LIBRARY_PATH "$prefix/bin/encoding-setter" EUC "$work/sdk"
grep -q 'value="EUC"' "$rules" || { echo "installed tool did not set the value" >&2; exit 1; }
[ "$(printf 'abc' | env -u LD_LIBRARY_PATH "$prefix/bin/nokra" convert --from SJIS --to UTF-8)" = abc ] ||
  { echo "installed nokra tool did not convert" >&2; exit 1; }

cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# A prefix outside the system's library path: the program carries a run path to it.
# shellcheck disable=SC2046
c++ "$here/main.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs nokra) \
  -Wl,-rpath,"$(pkg-config --variable=libdir nokra)"
env -u LD_LIBRARY_PATH "$work/consumer-pc"
echo "install check passed ($(basename "$(find "$libdir" -maxdepth 1 -name 'libnokra.*' -print -quit)"))"
