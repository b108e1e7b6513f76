#!/usr/bin/env bash
# The shared library's ABI against the baseline checked in under abi/ (abigail-tools).
#
#   abi.sh check LIBRARY INCLUDE_DIR BASELINE     fails on a change that breaks the
#                                                 baseline without raising the SONAME
#   abi.sh baseline LIBRARY INCLUDE_DIR BASELINE  rewrites the baseline from LIBRARY
#
# Only types of the public headers and the exported symbols count. New functions and
# classes are compatible: the check passes and lists them, as a reminder to take a new
# baseline. Build LIBRARY with debug information (the package preset does).
set -euo pipefail
if (($# != 4)) || [[ $1 != check && $1 != baseline ]]; then
  echo "usage: $0 check|baseline LIBRARY INCLUDE_DIR BASELINE" >&2
  exit 2
fi
action=$1 library=$2 include=$3 baseline=$4
if ! command -v abidw >/dev/null || ! command -v abidiff >/dev/null; then
  echo "abidw and abidiff are missing: apt-get install abigail-tools" >&2
  exit 1
fi

# Stable output: no paths or source lines, type ids from hashes, so a new baseline
# differs from the old one only where the ABI does.
dump() {
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --headers-dir "$include/nokra" --drop-private-types --out-file "$1" "$library"
  # Source files by their place in the tree, whichever checkout and build compiled them.
  sed -i "s#<abi-instr \(.*\) path='[^']*/\(lib/[^']*\)'#<abi-instr \1 path='\2'#" "$1"
}
soname() { sed -n "s/^<abi-corpus .*soname='\([^']*\)'.*/\1/p" "$1"; }

if [[ $action == baseline ]]; then
  mkdir -p "$(dirname "$baseline")"
  dump "$baseline"
  echo "ABI baseline $baseline written ($(soname "$baseline"))"
  exit 0
fi

if [[ ! -f $baseline ]]; then
  echo "no ABI baseline at $baseline: take one with the abi-baseline target" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump "$work/current.abi"
old=$(soname "$baseline") new=$(soname "$work/current.abi")
if [[ $old != "$new" ]]; then
  echo "SONAME changed from $old to $new: the old baseline no longer binds." \
    "Take a new one with the abi-baseline target."
  exit 0
fi

# abidiff's status is a bit set: 1 error, 2 usage, 4 ABI change, 8 incompatible.
status=0
abidiff --no-added-syms "$baseline" "$work/current.abi" >"$work/report" || status=$?
if ((status & 3)); then
  cat "$work/report" >&2
  echo "abidiff failed (status $status)" >&2
  exit 1
fi
if ((status)); then
  cat "$work/report"
  echo "ABI check FAILED: $library breaks the ABI of $baseline ($old)." \
    "Undo the change, or raise the SONAME (the project's major version) and take a new" \
    "baseline (docs/abi.md)." >&2
  exit 1
fi
status=0
abidiff "$baseline" "$work/current.abi" >"$work/added" || status=$?
if ((status & 4)); then
  grep -E '^ *\[A\]' "$work/added" || true
  echo "ABI compatible with $baseline ($old), with additions: take a new baseline" \
    "(the abi-baseline target) so they are checked from now on."
else
  echo "ABI matches $baseline ($old)"
fi
