#!/bin/sh
# Encoding detection accuracy of `nokra guess` beside `nkf --guess` on a
# generated corpus of Japanese texts in each encoding, from one short line to
# a few dozen lines.
#
#   bench/guess_accuracy.sh [NOKRA] [TEXTS]
#     NOKRA  the nokra binary (default: build/bench/nokra, else build/default/nokra)
#     TEXTS  texts per encoding and length class (default 40)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tool_bench_common.sh"
find_nokra "${1:-}"
texts=${2:-40}
need guess_accuracy.sh "$nokra" iconv nkf python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Encodings: iconv name, the name nokra and nkf print (nkf's UTF-16 names
# lose the byte order and mark, and are compared without them).
encodings="CP932:Shift_JIS EUC-JP:EUC-JP ISO-2022-JP:ISO-2022-JP UTF-8:UTF-8 UTF-16:UTF-16LE"

# Length classes: two or three characters, a short line (up to 30 bytes), one
# line, a few lines, a page.
i=0
for class in 1:9 1:30 1:400 5:2000 40:20000; do
  lines=${class%%:*}; bytes=${class#*:}
  n=0
  while [ $n -lt "$texts" ]; do
    i=$((i + 1))
    python3 "$here/make_japanese_text.py" "$bytes" "$i" "$lines" |
      if [ "$bytes" -le 30 ]; then head -c "$bytes" | { iconv -f UTF-8 -t UTF-8 -c 2>/dev/null || true; }; else cat; fi \
      > "$work/t$i.utf8"
    for e in $encodings; do
      iconv -f UTF-8 -t "${e%%:*}" "$work/t$i.utf8" > "$work/t$i.${e%%:*}"
    done
    n=$((n + 1))
  done
done

total=0; nokra_ok=0; nkf_ok=0
report=""
for e in $encodings; do
  enc=${e%%:*}; want=${e#*:}
  count=0; ok_nokra=0; ok_nkf=0
  for f in "$work"/t*."$enc"; do
    count=$((count + 1))
    got=$("$nokra" guess "$f" | sed 's/^.*: //; s/ with BOM//; s/ (.*)$//')
    [ "$got" = "$want" ] && ok_nokra=$((ok_nokra + 1))
    got=$(nkf --guess "$f" | sed 's/ (.*)$//')
    case "$want:$got" in
      "$want:$want"|UTF-16LE:UTF-16*) ok_nkf=$((ok_nkf + 1)) ;;
    esac
  done
  printf '%-12s %4d texts   nokra %4d right   nkf --guess %4d right\n' "$want" $count $ok_nokra $ok_nkf
  total=$((total + count)); nokra_ok=$((nokra_ok + ok_nokra)); nkf_ok=$((nkf_ok + ok_nkf))
done
awk -v t=$total -v a=$nokra_ok -v b=$nkf_ok 'BEGIN {
  printf "all          %4d texts   nokra %5.1f%%        nkf --guess %5.1f%%\n", t, 100 * a / t, 100 * b / t
}'
