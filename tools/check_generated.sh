#!/bin/sh
# Regenerates the generated tables into a temporary directory and compares them
# with the committed ones. Exit status 0 when they are current, 1 when they differ.
# The detector's character costs come from Debian's manpages-ja: without that
# package, or with another version of it than the tables name, their check is
# skipped (and says so).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON:-python3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
compare() {  # compare DIR NAME GENERATOR
  if ! diff -u "$root/$1/$2" "$tmp/$2" >"$tmp/$2.diff"; then
    echo "$1/$2 is not current; rerun tools/$3" >&2
    head -n 40 "$tmp/$2.diff" >&2
    status=1
  fi
}

"$python" "$root/tools/gen_cp932.py" "$tmp"
for name in cp932_table.h cp932_table.cpp; do
  compare lib/platform "$name" gen_cp932.py
done

"$python" "$root/tools/gen_html_entities.py" "$tmp"
compare lib/encoding html_entity_table.cpp gen_html_entities.py

tables=lib/encoding/detector_tables.cpp
wanted=$(sed -n 's/.*(Debian manpages-ja \([^,]*\),.*/\1/p' "$root/$tables")
have=$(dpkg-query -W -f='${Version}' manpages-ja 2>/dev/null || true)
if [ -z "$have" ] || [ ! -d /usr/share/man/ja ]; then
  echo "skipped: $tables (manpages-ja is not installed)"
elif [ "$have" != "$wanted" ]; then
  echo "skipped: $tables (made from manpages-ja $wanted; $have is installed)"
else
  "$python" "$root/tools/gen_detector_tables.py" "$tmp"
  compare lib/encoding detector_tables.cpp gen_detector_tables.py
fi
exit $status
