"""The peer of the segmenter bench: Debian's python3-jieba in its default mode.

Reads UTF-8 paragraphs (one a line) from the file named by argv[1], segments
them argv[2] times with jieba.lcut, and prints one line of figures:
chars=<n> load_s=<s> run_s=<s> best_s=<fastest round> peak_kb=<k>.
"""
import resource
import sys
import time

start = time.perf_counter()
import jieba  # noqa: E402

jieba.setLogLevel(60)
jieba.initialize()
load_s = time.perf_counter() - start

with open(sys.argv[1], encoding="utf-8") as f:
    lines = [line.rstrip("\n") for line in f]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
chars = 0
best_s = None
start = time.perf_counter()
for _ in range(rounds):
    round_start = time.perf_counter()
    for line in lines:
        jieba.lcut(line)
        chars += len(line)
    round_s = time.perf_counter() - round_start
    best_s = round_s if best_s is None else min(best_s, round_s)
run_s = time.perf_counter() - start
peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"chars={chars} load_s={load_s:.4f} run_s={run_s:.4f} best_s={best_s or 0:.4f} "
      f"peak_kb={peak_kb}")
