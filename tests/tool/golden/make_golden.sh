#!/bin/sh
# Makes the golden files of the nokra tool tests from text.utf8 with iconv(1), an
# independent converter. ISO-2022-JP: text.iso2022jp closes each double-byte run
# with ESC ( B, as iconv and the tool by default do; text.jis with ESC ( J, as
# the library's one-shot function and the tool's --jis-roman do.
set -eu
cd "$(dirname "$0")"
iconv -f UTF-8 -t CP932 text.utf8 > text.sjis
iconv -f UTF-8 -t EUC-JP text.utf8 > text.euc
iconv -f UTF-8 -t ISO-2022-JP text.utf8 | sed 's/\x1b(B/\x1b(J/g' > text.jis
iconv -f UTF-8 -t ISO-2022-JP text.utf8 > text.iso2022jp
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE text.utf8; } > text.utf16le-bom
iconv -f UTF-8 -t UTF-16BE text.utf8 > text.utf16be
sed 's/$/\r/' text.utf8 > text.crlf.utf8
iconv -f UTF-8 -t CP932 text.crlf.utf8 > text.crlf.sjis
