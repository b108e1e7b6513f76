#!/usr/bin/env python3
"""Writes the labelled detection set: samples of public Japanese text in each
encoding and length, plus binary data and non-Japanese legacy text.

make_detection_set.py OUT_DIR [PER_CELL]
  OUT_DIR   gets one file per sample and labels.tsv (file, label, kind, length)
  PER_CELL  samples per kind, encoding and length (default 10)

Sources, all read from the machine (Debian packages):
  Japanese message catalogues  /usr/share/locale/ja/LC_MESSAGES/*.mo
  Japanese manual pages        /usr/share/man/ja (manpages-ja)
  French, Chinese and Korean catalogues (fr, zh_CN, ko) for the legacy texts
    (the detector's costs for those languages are counted from manual pages,
    never from these catalogues)
  executables in /usr/bin and compressed files in /usr/share/doc for binary data

Kinds of Japanese text: messages (prose), manual, markup (ASCII-heavy XML
around the messages), csv-halfwidth (katakana words as half-width katakana in
CSV rows), kana-only, no-ascii (prose without ASCII), csv (full-width CSV
rows with numbers), mixed-lines (message id = text lines). Every sample holds
at least one character beyond ASCII. Lengths: 16, 32, 64, 256 and 4096
bytes, cut on a character boundary of the sample's encoding.
"""
import glob
import gzip
import os
import random
import re
import struct
import sys
import unicodedata

ENCODINGS = [('Shift_JIS', 'cp932'), ('EUC-JP', 'euc_jp'), ('ISO-2022-JP', 'iso2022_jp'),
             ('UTF-8', 'utf-8'), ('UTF-16LE', 'utf-16-le'), ('UTF-16BE', 'utf-16-be')]
LENGTHS = [16, 32, 64, 256, 4096]

def mo_strings(path):
    """The translated strings of a gettext catalogue."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 28:
        return []
    magic = struct.unpack('<I', data[:4])[0]
    order = '<' if magic == 0x950412de else '>'
    _, count, _, trans = struct.unpack(order + '4I', data[4:20])
    out = []
    for i in range(1, count):  # entry 0 is the header
        length, offset = struct.unpack(order + '2I', data[trans + 8 * i:trans + 8 * i + 8])
        try:
            text = data[offset:offset + length].decode('utf-8')
        except UnicodeDecodeError:
            continue
        out.extend(t for t in text.split('\0') if t.strip())
    return out

def catalogue(lang):
    strings = []
    for path in sorted(glob.glob('/usr/share/locale/%s/LC_MESSAGES/*.mo' % lang)):
        strings.extend(mo_strings(path))
    return strings

ROFF = re.compile(r'\\(f(\[[^\]]*\]|\(..|.)|s[-+]?\d|\*(\(..|\[[^\]]*\]|.)|\(..|\[[^\]]*\]|[-&/,|^ e0~.])')

def manual_lines():
    lines = []
    for path in sorted(glob.glob('/usr/share/man/ja/man*/*.gz')):
        if os.path.islink(path):
            continue
        with gzip.open(path, 'rb') as f:
            try:
                text = f.read().decode('utf-8')
            except UnicodeDecodeError:
                continue
        for line in text.split('\n'):
            if line.startswith('.'):
                continue
            line = ROFF.sub('', line).strip()
            if line:
                lines.append(line)
    return lines

def encodable(text):
    """Only the characters every Japanese encoding under test can hold."""
    out = []
    for ch in text:
        try:
            for _, codec in ENCODINGS:
                ch.encode(codec)
            out.append(ch)
        except UnicodeEncodeError:
            pass
    return ''.join(out)

HALF = {}
for h in range(0xFF61, 0xFFA0):
    HALF[unicodedata.normalize('NFKC', chr(h))] = chr(h)
HALF['\u3099'] = '\uFF9E'
HALF['\u309A'] = '\uFF9F'

def to_half(word):
    out = []
    for ch in word:
        for part in unicodedata.normalize('NFD', ch):
            if part not in HALF:
                return None
            out.append(HALF[part])
    return ''.join(out)

def japanese(s):
    return any(ord(c) >= 0x3000 for c in s)

def make_kinds(rng, messages, manual):
    msgs = [encodable(m.replace('\n', ' ')) for m in messages if japanese(m)]
    msgs = [m for m in msgs if m.strip()]
    man = [encodable(l) for l in manual if japanese(l)]
    katakana = sorted(set(w for m in msgs for w in re.findall('[\u30A1-\u30FA\u30FC]{2,}', m)))
    half_words = [h for h in (to_half(w) for w in katakana) if h]
    kana_runs = [r for m in msgs for r in re.findall('[\u3041-\u3093\u30A1-\u30F6\u30FC、。]{2,}', m)]

    def lines(pick, sep='\n'):
        while True:
            yield pick() + sep

    def messages_kind():
        return rng.choice(msgs) + '\n'
    def manual_kind():
        return rng.choice(man) + '\n'
    def markup_kind():
        m = rng.choice(msgs)
        tag = rng.choice(['message', 'item', 'p', 'string', 'entry'])
        return '<%s id="msg-%d" lang="ja" class="text">%s</%s>\n' % (tag, rng.randint(1, 9999), m, tag)
    def csv_half_kind():
        cells = [rng.choice(half_words) for _ in range(rng.randint(2, 4))]
        return ','.join(cells + [str(rng.randint(0, 9999))]) + '\r\n'
    def kana_kind():
        return ''.join(rng.choice(kana_runs) for _ in range(rng.randint(2, 6))) + '\n'
    def no_ascii_kind():
        return ''.join(c for c in rng.choice(msgs) if ord(c) >= 0x80)
    def csv_kind():
        words = re.findall('[\u3041-\u30FF\u4E00-\u9FFF]{2,}', rng.choice(msgs))
        if not words:
            words = ['値']
        return ','.join(words[:4] + [str(rng.randint(0, 99999))]) + '\r\n'
    def mixed_kind():
        return 'msg_%04d = %s\n' % (rng.randint(0, 9999), rng.choice(msgs))
    return [('messages', messages_kind), ('manual', manual_kind), ('markup', markup_kind),
            ('csv-halfwidth', csv_half_kind), ('kana-only', kana_kind),
            ('no-ascii', no_ascii_kind), ('csv', csv_kind), ('mixed-lines', mixed_kind)]

def cut(text, codec, length):
    """The longest prefix of `text` whose encoding fits in `length` bytes."""
    lo, hi = 0, len(text)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if len(text[:mid].encode(codec)) <= length:
            lo = mid
        else:
            hi = mid - 1
    return text[:lo].encode(codec)

def sample_text(rng, make, length):
    first = make()
    text = first
    while len(text) < length + len(first) + 8:
        text += make()
    # Start anywhere in the first line, as a cut out of a longer file would.
    return text[rng.randrange(0, len(first)):]

def main():
    out_dir = sys.argv[1]
    per_cell = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(24)
    messages = catalogue('ja')
    manual = manual_lines()
    if not messages or not manual:
        sys.exit('make_detection_set.py: needs Japanese catalogues and manpages-ja')
    kinds = make_kinds(rng, messages, manual)
    labels = []
    n = 0
    def emit(data, label, kind, length):
        nonlocal n
        n += 1
        name = 's%05d' % n
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)
        labels.append('%s\t%s\t%s\t%d' % (name, label, kind, length))

    for kind, make in kinds:
        for label, codec in ENCODINGS:
            for length in LENGTHS:
                made = 0
                tries = 0
                while made < per_cell and tries < per_cell * 50:
                    tries += 1
                    try:
                        data = cut(sample_text(rng, make, length * 2), codec, length)
                    except UnicodeEncodeError:
                        break  # half-width katakana have no ISO-2022-JP form
                    if len(data) < length * 3 // 4 or all(b < 0x80 for b in data) and codec[:6] != 'utf-16' and codec != 'iso2022_jp':
                        continue
                    if codec == 'iso2022_jp' and b'\x1b' not in data:
                        continue
                    emit(data, label, kind, length)
                    made += 1

    # Text in no Japanese encoding, and binary data.
    legacy = [('latin-1', 'fr', 'iso-8859-1'), ('gb2312', 'zh_CN', 'gb2312'),
              ('euc-kr', 'ko', 'euc-kr')]
    for kind, lang, codec in legacy:
        strings = []
        for s in catalogue(lang):
            try:
                s.encode(codec)
            except UnicodeEncodeError:
                continue
            if any(ord(c) >= 0x80 for c in s):
                strings.append(s.replace('\n', ' '))
        for length in LENGTHS:
            made = 0
            while made < per_cell:
                text = ''
                while len(text.encode(codec)) < length * 2:
                    text += rng.choice(strings) + '\n'
                data = cut(text[rng.randrange(0, len(text) // 2):], codec, length)
                if all(b < 0x80 for b in data):
                    continue  # pure ASCII is no sample of the charset
                emit(data, 'unknown', kind, length)
                made += 1
    # The starts of executables and of compressed files.
    programs = sorted(p for p in glob.glob('/usr/bin/*')
                      if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) > 4096)
    elf = []
    for p in programs:
        with open(p, 'rb') as f:
            if f.read(4) == b'\x7fELF':
                elf.append(p)
    packed = sorted(p for p in glob.glob('/usr/share/doc/*/*.gz')
                    if os.path.isfile(p) and os.path.getsize(p) > 4096)
    for length in LENGTHS:
        for i in range(per_cell):
            path = rng.choice(elf if i % 2 == 0 or not packed else packed)
            with open(path, 'rb') as f:
                emit(f.read(length), 'binary', 'executable' if i % 2 == 0 else 'gzip', length)

    with open(os.path.join(out_dir, 'labels.tsv'), 'w') as f:
        f.write('\n'.join(labels) + '\n')
    print('%d samples in %s' % (n, out_dir), file=sys.stderr)

if __name__ == '__main__':
    main()
