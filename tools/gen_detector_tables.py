#!/usr/bin/env python3
"""Generates the character costs the encoding detector scores readings with.

gen_detector_tables.py OUTPUT_DIR [MAN_DIR]
  OUTPUT_DIR  where detector_tables.cpp is written
  MAN_DIR     the Japanese manual pages (default /usr/share/man/ja, Debian's
              manpages-ja package)

The text of every page (roff requests and escapes removed) is counted by
character; CR counts as often as LF, as the pages use LF alone. A character's cost is -2 log2 of its share, in half-bits, rounded
and capped at 255; characters never seen get the cost of half a sighting.
Half-width katakana, which the pages lack, take the counts of the full-width
katakana they stand for (a voiced kana also counts for the sound mark), at a
small share of all text: a reading made of them pays for it unless they run
together, which the detector rewards separately.
"""
import gzip
import math
import os
import re
import subprocess
import sys
import unicodedata

HALF_WIDTH_SHARE = 0.003   # half-width katakana among all characters
MAX_COST = 255

def package_version():
    try:
        out = subprocess.run(['dpkg-query', '-W', '-f=${Version}', 'manpages-ja'],
                             capture_output=True, text=True, check=True).stdout
        return out.strip()
    except (OSError, subprocess.CalledProcessError):
        return 'unknown'

ESCAPES = re.compile(r'\\(f(\[[^\]]*\]|\(..|.)|s[-+]?\d|\*(\(..|\[[^\]]*\]|.)|\(..|\[[^\]]*\]|[-&/,|^ e0~.])')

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
        line = ESCAPES.sub(lambda m: '-' if m.group(0) == '\\-' else '', line)
        lines.append(line)
    return '\n'.join(lines) + '\n'

def count(man_dir):
    counts = {}
    files = []
    for root, _, names in os.walk(man_dir):
        for name in names:
            if name.endswith('.gz'):
                files.append(os.path.join(root, name))
    pages = 0
    for path in sorted(files):
        if os.path.islink(path):
            continue
        pages += 1
        for ch in page_text(path):
            counts[ch] = counts.get(ch, 0) + 1
    # The pages end lines with LF alone; text as often uses CR LF.
    counts['\r'] = counts.get('\n', 0)
    return counts, pages

def half_width_counts(counts):
    # Each half-width katakana (U+FF61-U+FF9F) gets the counts of the full-width
    # characters that break down into it; the sound marks those of voiced kana.
    base_of = {}
    for h in range(0xFF61, 0xFFA0):
        full = unicodedata.normalize('NFKC', chr(h))
        base_of[full] = h
    base_of['\u3099'] = 0xFF9E
    base_of['\u309A'] = 0xFF9F
    half = {h: 0 for h in range(0xFF61, 0xFFA0)}
    for ch, n in counts.items():
        if not ('\u30A0' <= ch <= '\u30FF' or ch in '。「」、・'):
            continue
        for part in unicodedata.normalize('NFD', ch):
            if part in base_of:
                half[base_of[part]] += n
    return half

def costs(counts):
    total = sum(counts.values())
    half = half_width_counts(counts)
    half_total = sum(half.values()) or 1
    def cost_of_share(p):
        return min(MAX_COST, int(round(-2 * math.log2(p))))
    def cost(cp):
        if 0xFF61 <= cp <= 0xFF9F:
            return cost_of_share((half[cp] + 0.5) / half_total * HALF_WIDTH_SHARE)
        return cost_of_share((counts.get(chr(cp), 0) + 0.5) / total)
    return cost, total

def sjis_char(lead, trail):
    try:
        s = bytes([lead, trail]).decode('cp932')
    except UnicodeDecodeError:
        return None
    return ord(s) if len(s) == 1 else None

def row(values, indent='    ', per_line=24):
    out = []
    for i in range(0, len(values), per_line):
        out.append(indent + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
    return '\n'.join(out)

def main():
    out_dir = sys.argv[1]
    man_dir = sys.argv[2] if len(sys.argv) > 2 else '/usr/share/man/ja'
    counts, pages = count(man_dir)
    cost, total = costs(counts)
    version = package_version()

    ascii_costs = [cost(c) for c in range(0x80)]
    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
    sjis = []
    for lead in leads:
        for trail in trails:
            cp = sjis_char(lead, trail)
            # Undefined codes and the user-defined area (PUA) cost the most.
            sjis.append(MAX_COST if cp is None or 0xE000 <= cp <= 0xF8FF else cost(cp))
    kana = [cost(cp) for cp in range(0x3000, 0x3100)]
    cjk = [cost(cp) for cp in range(0x4E00, 0xA000)]
    forms = [cost(cp) for cp in range(0xFF00, 0xFFF0)]
    # Every other character CP932 holds, and every other one the pages use.
    other = set()
    for lead in leads:
        for trail in trails:
            cp = sjis_char(lead, trail)
            if cp is not None:
                other.add(cp)
    other |= {ord(ch) for ch in counts if len(ch) == 1}
    other = sorted(cp for cp in other
                   if cp >= 0x80 and cp <= 0xFFFF and not (0x3000 <= cp < 0x3100)
                   and not (0x4E00 <= cp < 0xA000) and not (0xFF00 <= cp < 0xFFF0)
                   and not (0xE000 <= cp <= 0xF8FF))

    with open(os.path.join(out_dir, 'detector_tables.cpp'), 'w', encoding='utf-8') as f:
        f.write('// Character costs for the encoding detector: -2 log2 of each character\'s\n')
        f.write('// share of Japanese text, in half-bits (255: undefined or never seen).\n')
        f.write('// Generated by tools/gen_detector_tables.py from the Japanese manual pages\n')
        f.write('// (Debian manpages-ja %s, %d pages, %d characters); do not edit.\n'
                % (version, pages, total))
        f.write('#include "encoding/detector_tables.h"\n\nnamespace nokra::detail {\n\n')
        f.write('// clang-format off\n')
        f.write('const std::uint8_t kDetectAsciiCost[128] = {\n%s\n};\n\n' % row(ascii_costs))
        f.write('const std::uint8_t kDetectSjisCost[60 * 188] = {\n%s\n};\n\n' % row(sjis))
        f.write('const std::uint8_t kDetectKanaCost[256] = {\n%s\n};\n\n' % row(kana))
        f.write('const std::uint8_t kDetectCjkCost[0xA000 - 0x4E00] = {\n%s\n};\n\n' % row(cjk))
        f.write('const std::uint8_t kDetectFormsCost[0xFFF0 - 0xFF00] = {\n%s\n};\n\n' % row(forms))
        f.write('const tag_DetectCost kDetectOtherCost[%d] = {\n' % len(other))
        pairs = ['{0x%04X, %d}' % (cp, cost(cp)) for cp in other]
        f.write(row(pairs, per_line=8) + '\n};\n')
        f.write('const std::size_t kDetectOtherCount = %d;\n' % len(other))
        f.write('// clang-format on\n\n}  // namespace nokra::detail\n')

if __name__ == '__main__':
    main()
