#!/usr/bin/env python3
"""Generates what characters cost in the legacy encodings of other languages,
the readings the encoding detector weighs Japanese readings against.

gen_foreign_tables.py OUTPUT_DIR   writes detector_foreign_tables.cpp
gen_foreign_tables.py --sources    prints the source packages and versions

Each table holds -2 log2 of a character's share of the language's text, in
half-bits, rounded and capped at 254; characters never seen get the cost of
half a sighting in 5 million characters (or in the whole text, when longer);
255 marks codes the encoding leaves undefined.
  Latin-1 (bytes 0x80-0xFF, read as Windows-1252): the German, French and
    Spanish manual pages (Debian manpages-de, manpages-fr, manpages-es)
  GB2312 (EUC-CN, 94 x 94): the Chinese manual pages (manpages-zh)
  EUC-KR (94 x 94): the Korean manual pages Debian ships (man-db, passwd,
    psmisc, xz-utils, login)
Only the files each package owns are read, so other packages on the machine
change nothing.
"""
import gzip
import math
import os
import re
import subprocess
import sys

MAX_COST = 254
UNDEFINED = 255
UNSEEN_TOTAL = 5000000  # about the size of the Japanese text the other tables count

LATIN = ['manpages-de', 'manpages-fr', 'manpages-es']
CHINESE = ['manpages-zh']
KOREAN = ['man-db', 'passwd', 'psmisc', 'xz-utils', 'login']

ESCAPES = re.compile(r'\\(f(\[[^\]]*\]|\(..|.)|s[-+]?\d|\*(\(..|\[[^\]]*\]|.)|\(..|\[[^\]]*\]|[-&/,|^ e0~.])')


def version(package):
    try:
        return subprocess.run(['dpkg-query', '-W', '-f=${Version}', package], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return 'missing'


def sources():
    return ', '.join('%s %s' % (p, version(p)) for p in LATIN + CHINESE + KOREAN)


def pages(package, prefix):
    """The manual pages `package` owns under `prefix` (symbolic links left out)."""
    try:
        listed = subprocess.run(['dpkg', '-L', package], capture_output=True, text=True,
                                check=True).stdout.split('\n')
    except (OSError, subprocess.CalledProcessError):
        sys.exit('gen_foreign_tables.py: %s is not installed' % package)
    return sorted(p for p in listed if p.startswith(prefix) and p.endswith('.gz') and
                  os.path.isfile(p) and not os.path.islink(p))


def page_text(path):
    with gzip.open(path, 'rb') as f:
        raw = f.read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        return ''
    lines = []
    for line in text.split('\n'):
        if line.startswith('.\\"') or line.startswith('\'\\"'):
            continue
        if line.startswith('.') or line.startswith('\''):
            parts = line.split(None, 1)
            line = parts[1] if len(parts) > 1 else ''
        lines.append(ESCAPES.sub('', line))
    return '\n'.join(lines) + '\n'


def count(packages, prefix):
    counts = {}
    files = 0
    for package in packages:
        for path in pages(package, prefix):
            files += 1
            for ch in page_text(path):
                counts[ch] = counts.get(ch, 0) + 1
    return counts, files


def cost_table(counts, chars):
    """Costs of `chars` (None where the code is undefined)."""
    total = sum(counts.values())
    # Never seen: half a sighting in UNSEEN_TOTAL characters at least, so that
    # a small text does not make what it lacks cheap.
    unseen = 0.5 / max(total, UNSEEN_TOTAL)
    out = []
    for ch in chars:
        if ch is None:
            out.append(UNDEFINED)
        else:
            seen = counts.get(ch, 0)
            share = seen / total if seen else unseen
            out.append(min(MAX_COST, int(round(-2 * math.log2(share)))))
    return out, total


def decoded(data, codec):
    try:
        s = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def double_byte(codec):
    return [decoded(bytes([0xA1 + row, 0xA1 + cell]), codec) for row in range(94)
            for cell in range(94)]


def row(values, indent='    ', per_line=24):
    out = []
    for i in range(0, len(values), per_line):
        out.append(indent + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    return '\n'.join(out)


def main():
    if sys.argv[1:] == ['--sources']:
        print(sources())
        return
    out_dir = sys.argv[1]
    latin_counts, latin_files = count(LATIN, '/usr/share/man/')
    zh_counts, zh_files = count(CHINESE, '/usr/share/man/zh_CN/')
    ko_counts, ko_files = count(KOREAN, '/usr/share/man/ko/')
    latin, latin_total = cost_table(latin_counts,
                                    [decoded(bytes([b]), 'cp1252') for b in range(0x80, 0x100)])
    gb, zh_total = cost_table(zh_counts, double_byte('gb2312'))
    kr, ko_total = cost_table(ko_counts, double_byte('euc_kr'))
    with open(os.path.join(out_dir, 'detector_foreign_tables.cpp'), 'w', encoding='utf-8') as f:
        f.write('// What characters cost in Latin-1, GB2312 and EUC-KR text: -2 log2 of their\n')
        f.write('// share of German, French and Spanish, of Chinese and of Korean text, in\n')
        f.write('// half-bits (255: undefined). Generated by tools/gen_foreign_tables.py; do\n')
        f.write('// not edit. Counted: %d Latin pages (%d characters), %d Chinese (%d),\n'
                % (latin_files, latin_total, zh_files, zh_total))
        f.write('// %d Korean (%d).\n' % (ko_files, ko_total))
        f.write('// Sources: %s\n' % sources())
        f.write('#include "encoding/detector_tables.h"\n\nnamespace nokra::detail {\n\n')
        f.write('// clang-format off\n')
        f.write('const std::uint8_t kDetectLatinCost[128] = {\n%s\n};\n\n' % row(latin))
        f.write('const std::uint8_t kDetectGbCost[94 * 94] = {\n%s\n};\n\n' % row(gb))
        f.write('const std::uint8_t kDetectKrCost[94 * 94] = {\n%s\n};\n' % row(kr))
        f.write('// clang-format on\n\n}  // namespace nokra::detail\n')


if __name__ == '__main__':
    main()
