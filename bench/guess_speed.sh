#!/bin/sh
# Speed of `nokra guess` beside `uchardet` on the same large file of Japanese
# text (UTF-8, Shift_JIS and EUC-JP), read from the page cache: user + system
# seconds and MB/s for each. uchardet stops examining the bytes once it is sure
# but still reads the whole file; nokra guess examines every byte.
#
#   bench/guess_speed.sh [NOKRA] [MIB]
#     NOKRA  the nokra binary (default: build/bench/nokra, else build/default/nokra)
#     MIB    size of each file in MiB (default 1024)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tool_bench_common.sh"
find_nokra "${1:-}"
mib=${2:-1024}
need guess_speed.sh "$nokra" uchardet iconv python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# 64 MiB of text, repeated to the size wanted.
python3 "$here/make_japanese_text.py" $((64 << 20)) 24 > "$work/part"
: > "$work/UTF-8"
n=0
while [ $((n * 64)) -lt "$mib" ]; do cat "$work/part" >> "$work/UTF-8"; n=$((n + 1)); done
iconv -f UTF-8 -t CP932 "$work/UTF-8" > "$work/Shift_JIS"
iconv -f UTF-8 -t EUC-JP "$work/UTF-8" > "$work/EUC-JP"
rm "$work/part"

cpu() {  # cpu COMMAND...: user + system seconds of COMMAND (its output discarded)
  /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2 }'
}
printf '%-10s %10s %14s %14s\n' file MB 'nokra MB/s' 'uchardet MB/s'
for name in UTF-8 Shift_JIS EUC-JP; do
  f="$work/$name"
  cat "$f" > /dev/null  # into the page cache
  mb=$(($(wc -c < "$f") / 1000000))
  a=$(cpu "$nokra" guess "$f")
  b=$(cpu uchardet "$f")
  awk -v n="$name" -v mb="$mb" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-10s %10d %14.0f %14.0f\n", n, mb, mb / (a > 0 ? a : 0.001), mb / (b > 0 ? b : 0.001) }'
done
