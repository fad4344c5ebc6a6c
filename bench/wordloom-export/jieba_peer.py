#!/usr/bin/python3
# Peer for wordloom_export_bench: Debian's python3-jieba over the same
# paragraphs (the People's Daily corpus, tags stripped, cut into pieces of at
# most 255 GBK bytes). Prints characters and paragraphs per second of CPU
# time, warm (the dictionary is loaded first). Run it right after the C++
# bench and compare the two in the same session.
#   /usr/bin/python3 jieba_peer.py corpus.zip [seconds]
import re
import sys
import time
import zipfile

if len(sys.argv) < 2:
    sys.exit('usage: jieba_peer.py corpus.zip [seconds]')

import jieba  # noqa: E402

path = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
text = zipfile.ZipFile(path).read('199801.txt').decode('gbk', errors='replace')
paragraphs = []
for line in text.splitlines():
    tokens = line.split()[1:]
    plain = ''.join(re.sub(r'/[A-Za-z]+$', '', t.lstrip('[').split(']')[0]) for t in tokens)
    while plain:
        cut, size = 0, 0
        while cut < len(plain) and size + len(plain[cut].encode('gbk', errors='replace')) <= 255:
            size += len(plain[cut].encode('gbk', errors='replace'))
            cut += 1
        paragraphs.append(plain[:cut])
        plain = plain[cut:]

jieba.initialize()
start = time.process_time()
chars = count = 0
while time.process_time() - start < seconds:
    for p in paragraphs[count % len(paragraphs):count % len(paragraphs) + 1000]:
        jieba.lcut(p)
        chars += len(p)
        count += 1
elapsed = time.process_time() - start
print('jieba %s: %.0f chars/s, %.0f paragraphs/s (CPU time, %d paragraphs)'
      % (jieba.__version__, chars / elapsed, count / elapsed, count))
