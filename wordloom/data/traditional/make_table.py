#!/usr/bin/env python3
"""Writes traditional-gbk.txt: every GBK character outside GB2312 that OpenCC's
traditional-to-simplified character table maps to one GB2312 character.

    python3 make_table.py [--exclude-from TEXT] > traditional-gbk.txt
                                                    (needs Debian's `opencc`)

--exclude-from TEXT (GBK text, e.g. the corpus as bench/segdata/corpus_plain.py
prints it) leaves out every character that occurs there: the pack's own words
already hold such characters as they are written (三塚 in the newspaper).

One pair a line, UTF-8: the traditional character, a blank, the simplified one.
The segmenter looks such characters up as their simplified forms (its
dictionaries hold GB2312 words only) and prints the text as it was written.
"""
import subprocess
import sys


def gbk_only_characters():
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            raw = bytes([lead, trail])
            if 0xA1 <= lead <= 0xF7 and 0xA1 <= trail <= 0xFE:
                continue  # GB2312 (and its unassigned cells)
            try:
                yield raw.decode('gbk')
            except UnicodeDecodeError:
                pass


def in_gb2312(ch):
    try:
        raw = ch.encode('gb2312')
    except UnicodeEncodeError:
        return False
    return len(raw) == 2


def main():
    known = set()
    if len(sys.argv) == 3 and sys.argv[1] == '--exclude-from':
        with open(sys.argv[2], 'rb') as f:
            known = set(f.read().decode('gbk', errors='replace'))
    chars = [c for c in gbk_only_characters() if '\u4e00' <= c <= '\u9fff' and c not in known]
    # One character a line, so OpenCC converts characters, never phrases.
    out = subprocess.run(['opencc', '-c', 't2s.json'], input='\n'.join(chars) + '\n',
                         capture_output=True, text=True, check=True).stdout.split('\n')
    pairs = []
    for traditional, simplified in zip(chars, out):
        if len(simplified) == 1 and simplified != traditional and in_gb2312(simplified):
            pairs.append((traditional, simplified))
    sys.stdout.write('# Traditional -> simplified characters for the segmenter\'s look-ups.\n'
                     '# Derived from OpenCC (Apache License 2.0) t2s character table by make_table.py.\n')
    for t, s in pairs:
        sys.stdout.write(f'{t} {s}\n')
    print(f'{len(pairs)} pairs of {len(chars)} GBK-only hanzi', file=sys.stderr)


if __name__ == '__main__':
    main()
