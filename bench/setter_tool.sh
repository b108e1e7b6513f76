#!/bin/sh
# Whole-process benchmark of encoding-setter beside `sed -i` on a rules file of
# SIZE_KIB KiB: each run sets the value, alternately longer and shorter, so the
# rest of the file moves every time. Reports the CPU seconds (user + system)
# of RUNS runs of each from /usr/bin/time (GNU time: apt-get install time) and
# their ratio. The files both tools leave are checked to be the same.
#
#   bench/setter_tool.sh [SETTER] [SIZE_KIB]
#     SETTER    the encoding-setter binary (default: build/bench/encoding-setter,
#               else build/default/encoding-setter)
#     SIZE_KIB  size of the rules file (default 100)
#   RUNS (environment): runs of each tool (default 200)
#   DIR (environment): where the files go (default: a new directory under $TMPDIR)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tool_bench_common.sh"
setter=${1:-}
if [ -z "$setter" ]; then
  for candidate in "$here/../build/bench/encoding-setter" "$here/../build/default/encoding-setter"; do
    if [ -x "$candidate" ]; then setter=$candidate; break; fi
  done
fi
size_kib=${2:-100}
runs=${RUNS:-200}
need setter_tool.sh "$setter" sed python3 /usr/bin/time

work=$(mktemp -d ${DIR:+-p "$DIR"})
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/setter/tools/ant" "$work/sed"
python3 - "$size_kib" > "$work/rules.xml" <<'PY'
import sys
size = int(sys.argv[1]) << 10
head = '<project>\r\n    <property name="java.encoding" value="ascii" />\r\n'
lines, n, i = [], len(head), 0
while n < size:
    line = '    <property name="p%d" value="%s" />\r\n' % (i, 'v' * (i % 37))
    lines.append(line); n += len(line); i += 1
sys.stdout.write(head + ''.join(lines) + '</project>\r\n')
PY
cp "$work/rules.xml" "$work/setter/tools/ant/main_rules.xml"
cp "$work/rules.xml" "$work/sed/main_rules.xml"

# CPU seconds of `sh -c SCRIPT` and everything it starts.
cpu() { /usr/bin/time -f '%U %S' sh -c "$1" 2>&1 >/dev/null | awk '{ print $1 + $2 }'; }

setter_cpu=$(cpu "i=0; while [ \$i -lt $runs ]; do
  '$setter' windows-31j '$work/setter'; '$setter' ascii '$work/setter'; i=\$((i + 2)); done")
sed_cpu=$(cpu "i=0; while [ \$i -lt $runs ]; do
  sed -i '0,/\"java.encoding\" value=\"[^\"]*\"/s//\"java.encoding\" value=\"windows-31j\"/' '$work/sed/main_rules.xml'
  sed -i '0,/\"java.encoding\" value=\"[^\"]*\"/s//\"java.encoding\" value=\"ascii\"/' '$work/sed/main_rules.xml'
  i=\$((i + 2)); done")
cmp "$work/setter/tools/ant/main_rules.xml" "$work/sed/main_rules.xml"
echo "rules file: $(wc -c < "$work/rules.xml") bytes, $runs runs each"
echo "encoding-setter: $setter_cpu s CPU"
echo "sed -i:          $sed_cpu s CPU"
awk -v a="$setter_cpu" -v b="$sed_cpu" 'BEGIN { printf "ratio setter / sed: %.2f\n", a / b }'
