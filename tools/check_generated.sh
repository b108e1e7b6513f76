#!/bin/sh
# Regenerates the generated tables into a temporary directory and compares them
# with the committed ones. Exit status 0 when they are current, 1 when they differ.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON:-python3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
# check NAME DIRECTORY SCRIPT: NAME as SCRIPT writes it against DIRECTORY/NAME.
check() {
  if ! diff -u "$root/$2/$1" "$tmp/$1" >"$tmp/$1.diff"; then
    echo "$2/$1 is not current; rerun tools/$3" >&2
    head -n 40 "$tmp/$1.diff" >&2
    status=1
  fi
}
"$python" "$root/tools/gen_cp932.py" "$tmp"
for name in cp932_table.h cp932_table.cpp; do
  check "$name" lib/platform gen_cp932.py
done
"$python" "$root/tools/gen_html_entities.py" "$tmp"
check html_entity_table.cpp lib/encoding gen_html_entities.py
exit $status
