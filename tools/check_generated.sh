#!/bin/sh
# Regenerates the CP932 tables into a temporary directory and compares them with
# the committed ones. Exit status 0 when they are current, 1 when they differ.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON:-python3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$python" "$root/tools/gen_cp932.py" "$tmp"
status=0
for name in cp932_table.h cp932_table.cpp; do
  if ! diff -u "$root/lib/platform/$name" "$tmp/$name" >"$tmp/$name.diff"; then
    echo "lib/platform/$name is not current; rerun tools/gen_cp932.py" >&2
    head -n 40 "$tmp/$name.diff" >&2
    status=1
  fi
done
exit $status
