#!/bin/sh
# Encoding detection accuracy of `nokra guess` beside `nkf --guess`, `uchardet`
# and the npm package encoding-japanese, on the labelled detection set that
# bench/make_detection_set.py cuts from public Japanese text (and binary data
# and non-Japanese legacy text). Prints per cent right by encoding and length.
#
#   bench/guess_accuracy.sh [NOKRA] [PER_CELL]
#     NOKRA     the nokra binary (default: build/bench/nokra, else build/default/nokra)
#     PER_CELL  samples per kind, encoding and length (default 10)
#
# Needs python3, nkf, uchardet, node and npm (Debian packages; the script
# installs encoding-japanese into build/peers once), the Japanese message
# catalogues and manpages-ja. Peers that name UTF-16 without a byte order are
# counted right on either order.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tool_bench_common.sh"
find_nokra "${1:-}"
per_cell=${2:-10}
need guess_accuracy.sh "$nokra" nkf uchardet node npm python3
case $nokra in /*) ;; *) nokra=$(pwd)/$nokra ;; esac  # the script changes directory
peers="$here/../build/peers"
if [ ! -d "$peers/node_modules/encoding-japanese" ]; then
  mkdir -p "$peers"
  npm install --prefix "$peers" --no-save --silent encoding-japanese@2 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

python3 "$here/make_detection_set.py" "$work/set" "$per_cell"
cd "$work/set"
cut -f1 labels.tsv > names
xargs "$nokra" guess < names > "$work/nokra.out"
xargs nkf --guess < names > "$work/nkf.out"
xargs uchardet < names > "$work/uchardet.out"
NODE_PATH="$peers/node_modules" node "$here/detect_peer.js" . > "$work/ej.out"
python3 "$here/score_detection.py" labels.tsv "$work/nokra.out" "$work/nkf.out" \
  "$work/uchardet.out" "$work/ej.out"
