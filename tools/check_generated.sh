#!/bin/sh
# Regenerates the generated tables into a temporary directory and compares them
# with the committed ones. Exit status 0 when they are current, 1 when they differ.
# The detector's character costs come from Debian's manual pages (manpages-ja,
# and for the other languages' readings manpages-de/fr/es/zh and the Korean
# pages of a few base packages): without those packages, or with other
# versions of them than the tables name, their check is skipped (and says so).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON:-python3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
# check <generator> <directory under the root> <file>...
check() {
  generator=$1
  dir=$2
  shift 2
  mkdir -p "$tmp/$dir"
  "$python" "$root/tools/$generator" "$tmp/$dir"
  for name in "$@"; do
    if ! diff -u "$root/$dir/$name" "$tmp/$dir/$name" >"$tmp/$name.diff"; then
      echo "$dir/$name is not current; rerun tools/$generator" >&2
      head -n 40 "$tmp/$name.diff" >&2
      status=1
    fi
  done
}
check gen_cp932.py lib/platform cp932_table.h cp932_table.cpp
check gen_jis_tables.py lib/encoding jis_tables.h jis_tables.cpp
check gen_html_entities.py lib/encoding html_entity_table.cpp

tables=lib/encoding/detector_tables.cpp
wanted=$(sed -n 's/.*(Debian manpages-ja \([^,]*\),.*/\1/p' "$root/$tables")
have=$(dpkg-query -W -f='${Version}' manpages-ja 2>/dev/null || true)
if [ -z "$have" ] || [ ! -d /usr/share/man/ja ]; then
  echo "skipped: $tables (manpages-ja is not installed)"
elif [ "$have" != "$wanted" ]; then
  echo "skipped: $tables (made from manpages-ja $wanted; $have is installed)"
else
  check gen_detector_tables.py lib/encoding detector_tables.cpp
fi
foreign=lib/encoding/detector_foreign_tables.cpp
wanted=$(sed -n 's|^//   ||p' "$root/$foreign")
have=$("$python" "$root/tools/gen_foreign_tables.py" --sources)
if [ ! -d /usr/share/man/de ] || [ ! -d /usr/share/man/zh_CN ] || [ ! -d /usr/share/man/ko ]; then
  echo "skipped: $foreign (the German, Chinese or Korean manual pages are not installed)"
elif [ "$have" != "$wanted" ]; then
  echo "skipped: $foreign (made from other versions of its source packages:" $wanted ")"
else
  check gen_foreign_tables.py lib/encoding detector_foreign_tables.cpp
fi
exit $status
