#!/usr/bin/env python3
"""Writes pseudo-random Japanese text as UTF-8 for the tool benchmarks.

make_japanese_text.py SIZE_BYTES SEED [MAX_LINES]
  SIZE_BYTES  at least this many bytes of text (whole lines), LF line ends
  SEED        random seed, so that runs are repeatable
  MAX_LINES   optional: stop after this many lines (short texts for the
              detection corpus)

The text mixes hiragana, katakana, common kanji (JIS X 0208 level 1),
full-width and ASCII punctuation, digits and some ASCII words: characters that
every encoding under test (Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8) can hold.
"""
import random
import sys

def vocabulary(rng):
    hira = [chr(c) for c in range(0x3041, 0x3094)]
    kata = [chr(c) for c in range(0x30A1, 0x30F7)]
    # JIS X 0208 level-1 kanji are rows 16-47 (EUC-JP leads 0xB0-0xCF);
    # row 47 ends early, so stop at row 46.
    kanji = []
    for row in range(0xB0, 0xCF):
        for cell in range(0xA1, 0xFF):
            kanji.append(bytes([row, cell]).decode('euc_jp'))
    words = []
    for _ in range(3000):
        words.append(''.join(rng.choice(kanji) for _ in range(rng.randint(1, 3))) +
                     ''.join(rng.choice(hira) for _ in range(rng.randint(1, 4))))
    for _ in range(400):
        words.append(''.join(rng.choice(kata) for _ in range(rng.randint(2, 6))))
    words += ['は', 'が', 'を', 'に', 'の', 'です', 'ます', 'する', 'こと', 'ため']
    words += ['ASCII', 'test', 'data', 'Linux', '2024', 'OK']
    return words

def main():
    size = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]))
    max_lines = int(sys.argv[3]) if len(sys.argv) > 3 else None
    words = vocabulary(rng)
    out = sys.stdout.buffer
    written = 0
    lines = 0
    block = []
    while written < size and (max_lines is None or lines < max_lines):
        line = ''.join(rng.choice(words) for _ in range(rng.randint(3, 20)))
        line += rng.choice(['。', '、', '！', '？', '」', '.', ''])
        if rng.random() < 0.2:
            line = '第%d章 「%s」' % (rng.randint(1, 99), line)
        data = (line + '\n').encode('utf-8')
        block.append(data)
        written += len(data)
        lines += 1
        if len(block) >= 4096:
            out.write(b''.join(block))
            block = []
    out.write(b''.join(block))

main()
