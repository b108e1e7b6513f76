#!/bin/sh
# Speed of `nokra guess` beside `uchardet` on the same large file of Japanese
# text (UTF-8, Shift_JIS and EUC-JP), read from the page cache: MB/s of user +
# system time and of elapsed time for each, the median of five runs taken in
# turn. uchardet stops examining the bytes once it is sure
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

spent() {  # spent COMMAND...: "cpu elapsed" seconds of COMMAND (its output discarded)
  /usr/bin/time -f '%U %S %e' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ print $1 + $2, $3 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
runs=5
printf '%-10s %6s %12s %12s %12s %12s\n' file MB 'nokra cpu' 'uchardet cpu' 'nokra wall' 'uchardet wall'
for name in UTF-8 Shift_JIS EUC-JP; do
  f="$work/$name"
  cat "$f" > /dev/null  # into the page cache
  mb=$(($(wc -c < "$f") / 1000000))
  : > "$work/a"
  : > "$work/b"
  for _ in $(seq $runs); do
    spent "$nokra" guess "$f" >> "$work/a"
    spent uchardet "$f" >> "$work/b"
  done
  ac=$(cut -d' ' -f1 "$work/a" | median)
  aw=$(cut -d' ' -f2 "$work/a" | median)
  bc=$(cut -d' ' -f1 "$work/b" | median)
  bw=$(cut -d' ' -f2 "$work/b" | median)
  awk -v n="$name" -v mb="$mb" -v ac="$ac" -v aw="$aw" -v bc="$bc" -v bw="$bw" '
    function rate(s) { return mb / (s > 0 ? s : 0.001) }
    BEGIN { printf "%-10s %6d %12.0f %12.0f %12.0f %12.0f\n", n, mb, rate(ac), rate(bc), rate(aw), rate(bw) }'
done
