#!/bin/sh
# Whole-process benchmark of `nokra convert` beside iconv(1) and nkf on a
# generated Japanese text: Shift_JIS to UTF-8 and UTF-8 to Shift_JIS, with
# CPU time (user + system) and peak memory from /usr/bin/time (GNU time:
# apt-get install time). Each run is the best of RUNS; outputs are checked
# against iconv's.
#
#   bench/convert_tool.sh [NOKRA] [SIZE_MIB]
#     NOKRA     the nokra binary (default: build/bench/nokra, else build/default/nokra)
#     SIZE_MIB  size of the Shift_JIS input (default 16)
#   RUNS (environment): runs per measurement (default 3)
#
# Peak memory is also measured on an input a tenth of the size: a flat
# footprint shows as the same figure for both.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tool_bench_common.sh"
find_nokra "${1:-}"
size_mib=${2:-16}
runs=${RUNS:-3}
need convert_tool.sh "$nokra" iconv nkf /usr/bin/time python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# A 4 MiB block of generated text, repeated up to the size.
python3 "$here/make_japanese_text.py" $((4 << 20)) 1 | iconv -f UTF-8 -t CP932 > "$work/block.sjis"
block=$(wc -c < "$work/block.sjis")
target=$((size_mib << 20))
: > "$work/in.sjis"
while [ "$(wc -c < "$work/in.sjis")" -lt "$target" ]; do cat "$work/block.sjis" >> "$work/in.sjis"; done
head -c $((target / 10)) "$work/in.sjis" > "$work/small.sjis"
iconv -f CP932 -t UTF-8 "$work/in.sjis" > "$work/in.utf8"
iconv -f CP932 -t UTF-8 "$work/small.sjis" > "$work/small.utf8" 2>/dev/null || true
sjis_bytes=$(wc -c < "$work/in.sjis")
utf8_bytes=$(wc -c < "$work/in.utf8")
echo "input: $sjis_bytes bytes Shift_JIS, $utf8_bytes bytes UTF-8 (block of $block bytes repeated)"

# best NAME INPUT_BYTES COMMAND...: the best CPU time of $runs runs, its
# throughput and the peak resident size, output to /dev/null.
best() {
  name=$1; bytes=$2; shift 2
  best_s=""; peak=""
  i=0
  while [ $i -lt "$runs" ]; do
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" > /dev/null
    read -r user sys kb < "$work/time"
    s=$(awk "BEGIN { print $user + $sys }")
    if [ -z "$best_s" ] || awk "BEGIN { exit !($s < $best_s) }"; then best_s=$s; fi
    if [ -z "$peak" ] || [ "$kb" -gt "$peak" ]; then peak=$kb; fi
    i=$((i + 1))
  done
  mibs=$(awk "BEGIN { s = $best_s; if (s < 0.01) s = 0.01; printf \"%.0f\", $bytes / 1048576 / s }")
  printf '%-28s %8.2f s %8s MiB/s %10s KiB peak\n' "$name" "$best_s" "$mibs" "$peak"
  last_s=$best_s
}

echo
echo "Shift_JIS -> UTF-8"
best "nokra convert" "$sjis_bytes" "$nokra" convert --from SJIS --to UTF-8 "$work/in.sjis"; n1=$last_s
best "iconv -f CP932 -t UTF-8" "$sjis_bytes" iconv -f CP932 -t UTF-8 "$work/in.sjis"; i1=$last_s
best "nkf -Sw" "$sjis_bytes" nkf -Sw "$work/in.sjis"; k1=$last_s
echo
echo "UTF-8 -> Shift_JIS"
best "nokra convert" "$utf8_bytes" "$nokra" convert --from UTF-8 --to SJIS "$work/in.utf8"; n2=$last_s
best "iconv -f UTF-8 -t CP932" "$utf8_bytes" iconv -f UTF-8 -t CP932 "$work/in.utf8"; i2=$last_s
best "nkf -Ws" "$utf8_bytes" nkf -Ws "$work/in.utf8"; k2=$last_s
echo
echo "Peak memory of nokra on a tenth of the input"
best "nokra convert (small)" "$((sjis_bytes / 10))" "$nokra" convert --from SJIS --to UTF-8 "$work/small.sjis"
echo
awk -v n1="$n1" -v i1="$i1" -v k1="$k1" -v n2="$n2" -v i2="$i2" -v k2="$k2" 'BEGIN {
  printf "CPU time, iconv / nokra: Shift_JIS->UTF-8 %.2fx, UTF-8->Shift_JIS %.2fx (target >= 2x)\n", i1 / n1, i2 / n2
  printf "CPU time, nkf / iconv:   Shift_JIS->UTF-8 %.2fx, UTF-8->Shift_JIS %.2fx\n", k1 / i1, k2 / i2
}'
"$nokra" convert --from SJIS --to UTF-8 "$work/in.sjis" | cmp -s - "$work/in.utf8" &&
  echo "nokra's UTF-8 equals iconv's" || echo "nokra's UTF-8 differs from iconv's"
iconv -f UTF-8 -t CP932 "$work/in.utf8" > "$work/back.sjis"
"$nokra" convert --from UTF-8 --to SJIS "$work/in.utf8" | cmp -s - "$work/back.sjis" &&
  echo "nokra's Shift_JIS equals iconv's" || echo "nokra's Shift_JIS differs from iconv's"
