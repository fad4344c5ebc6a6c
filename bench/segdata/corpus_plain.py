#!/usr/bin/env python3
"""Writes the People's Daily corpus as plain GBK text, one corpus line a line.

Usage: corpus_plain.py pd199801.zip > plain.txt

The paragraph id is dropped, each token's "/tag" and the compound brackets are
removed, and the words are joined without blanks (blank lines stay blank), so
the segmenter sees the paragraphs as a reader would.
"""
import sys
import zipfile


def plain_line(line: bytes) -> bytes:
    tokens = line.replace(b"\r", b" ").split()
    words = []
    for token in tokens[1:]:
        if token.startswith(b"["):
            token = token[1:]
        close = token.rfind(b"]")
        if close >= 0:
            token = token[:close]
        slash = token.rfind(b"/")
        if slash >= 0:
            token = token[:slash]
        words.append(token)
    return b"".join(words)


def main() -> int:
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    path = sys.argv[1]
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as archive:
            names = [n for n in archive.namelist() if n.endswith(".txt")]
            data = archive.read(names[0])
    else:
        with open(path, "rb") as f:
            data = f.read()
    out = sys.stdout.buffer
    for line in data.split(b"\n"):
        out.write(plain_line(line) + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
