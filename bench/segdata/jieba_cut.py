"""Segments text with Debian's python3-jieba in its default mode (jieba.lcut).

Reads UTF-8 lines from the file named by argv[1] and prints each line's words
separated by two blanks, one output line per input line. The chat scorer of
segdata-bench compares them with the hand-segmented set.
"""
import sys

import jieba

jieba.setLogLevel(60)
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        print("  ".join(jieba.lcut(line.rstrip("\n"))))
