#!/usr/bin/env python3
"""Scores the detectors' answers on a detection set (see guess_accuracy.sh).

score_detection.py LABELS NOKRA NKF UCHARDET ENCODING_JAPANESE
Each answer file has one line per sample: "NAME: ANSWER ..." (nokra, nkf,
uchardet) or "NAME<TAB>ANSWER" (encoding-japanese). Prints per cent right by
encoding and length for each detector, the best peer beside nokra, and the
samples nokra got wrong by kind.
"""
import collections
import re
import sys

LENGTHS = [16, 32, 64, 256, 4096]

def colon_answers(path):
    out = {}
    for line in open(path, encoding='utf-8', errors='replace'):
        name, _, answer = line.rstrip('\n').partition(':')
        out[name.strip()] = answer.strip()
    return out

def tab_answers(path):
    out = {}
    for line in open(path, encoding='utf-8'):
        name, _, answer = line.rstrip('\n').partition('\t')
        out[name] = answer
    return out

JAPANESE = {'Shift_JIS', 'EUC-JP', 'ISO-2022-JP', 'UTF-8', 'UTF-16LE', 'UTF-16BE'}

def norm_nokra(a):
    return re.sub(r' with BOM| \(.*\)$', '', a)

def norm_nkf(a):
    a = re.sub(r' \(.*\)$', '', a)
    return {'BINARY': 'binary'}.get(a, a)

def norm_uchardet(a):
    a = a.upper()
    return {'SHIFT_JIS': 'Shift_JIS', 'EUC-JP': 'EUC-JP', 'ISO-2022-JP': 'ISO-2022-JP',
            'UTF-8': 'UTF-8', 'UTF-16': 'UTF-16', 'UTF-16LE': 'UTF-16LE',
            'UTF-16BE': 'UTF-16BE', 'ASCII': 'ASCII'}.get(a, a.lower())

def norm_ej(a):
    return {'SJIS': 'Shift_JIS', 'EUCJP': 'EUC-JP', 'JIS': 'ISO-2022-JP', 'UTF8': 'UTF-8',
            'UTF16': 'UTF-16', 'UTF16LE': 'UTF-16LE', 'UTF16BE': 'UTF-16BE',
            'BINARY': 'binary', 'ASCII': 'ASCII'}.get(a, a)

def right(label, answer, strict):
    if label == 'binary':
        return answer == 'binary'
    if label == 'unknown':
        # Peers name the actual charset; anything but a Japanese encoding is right.
        return answer == 'unknown' if strict else answer not in JAPANESE | {'UTF-16', 'ASCII'}
    if answer == label:
        return True
    return not strict and answer == 'UTF-16' and label.startswith('UTF-16')

def main():
    labels = [l.rstrip('\n').split('\t') for l in open(sys.argv[1]) if l.strip()]
    tools = [('nokra', colon_answers(sys.argv[2]), norm_nokra, True),
             ('nkf', colon_answers(sys.argv[3]), norm_nkf, False),
             ('uchardet', colon_answers(sys.argv[4]), norm_uchardet, False),
             ('encoding-japanese', tab_answers(sys.argv[5]), norm_ej, False)]
    # score[tool][(label, length)] = [right, total]
    score = {t[0]: collections.defaultdict(lambda: [0, 0]) for t in tools}
    wrong = collections.Counter()
    for name, label, kind, length in labels:
        length = int(length)
        group = label if label in ('binary', 'unknown') else label
        for tool, answers, norm, strict in tools:
            ok = right(label, norm(answers.get(name, '')), strict)
            for key in ((group, length), ('all' if label in JAPANESE else '-', length)):
                score[tool][key][0] += ok
                score[tool][key][1] += 1
            if tool == 'nokra' and not ok:
                wrong[(label, kind, length, norm(answers.get(name, '')))] += 1
    rows = ['Shift_JIS', 'EUC-JP', 'ISO-2022-JP', 'UTF-8', 'UTF-16LE', 'UTF-16BE', 'all',
            'binary', 'unknown']
    def pct(tool, key):
        r, t = score[tool][key]
        return 100.0 * r / t if t else None
    print('| Encoding | ' + ' | '.join('%d B' % l for l in LENGTHS) + ' | best peer |')
    print('|---|' + '---|' * (len(LENGTHS) + 1))
    for row in rows:
        cells = []
        peers = []
        for l in LENGTHS:
            v = pct('nokra', (row, l))
            cells.append('-' if v is None else '%.0f' % v)
            best = max((pct(t[0], (row, l)) or 0) for t in tools[1:])
            peers.append('%.0f' % best)
        print('| %s | %s | %s |' % (row, ' | '.join(cells), ' / '.join(peers)))
    print()
    for tool, *_ in tools:
        print('%-18s' % tool + ' '.join('%5.1f' % (pct(tool, ('all', l)) or 0) for l in LENGTHS)
              + '   (all Japanese, by length)')
    if wrong:
        print('\nnokra wrong (label, kind, length, answer): count')
        for key, n in sorted(wrong.items(), key=lambda kv: -kv[1])[:40]:
            print('  %s: %d' % (key, n))

if __name__ == '__main__':
    main()
