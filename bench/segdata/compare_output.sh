#!/bin/sh
# Checks that the wordloom command's output over the whole People's Daily
# corpus is byte for byte the recorded one, plain and with tags.
#
#   compare_output.sh WORDLOOM CORPUS            compare with golden-output.sha256
#   compare_output.sh WORDLOOM CORPUS --record   write golden-output.sha256 anew
#
# WORDLOOM is the built command (build/bin/wordloom, with the shipped pack
# beside it); CORPUS is pd199801.zip. The corpus is turned into plain GBK text
# by corpus_plain.py and segmented with --encoding gbk, so no conversion
# stands between the engine and the checksum. Exit 0 when both match, 1 when
# one differs, 77 when the corpus is absent (a test skips itself).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
wordloom=$1
corpus=$2
mode=${3:-compare}
golden="$here/golden-output.sha256"

if [ ! -f "$corpus" ]; then
    echo "compare_output: no corpus at $corpus; skipped" >&2
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/corpus_plain.py" "$corpus" > "$work/plain.txt"
"$wordloom" --encoding gbk "$work/plain.txt" > "$work/plain.out"
"$wordloom" --encoding gbk --tags "$work/plain.txt" > "$work/tags.out"
plain=$(sha256sum < "$work/plain.out" | cut -d' ' -f1)
tags=$(sha256sum < "$work/tags.out" | cut -d' ' -f1)

if [ "$mode" = "--record" ]; then
    printf 'plain %s\ntags %s\n' "$plain" "$tags" > "$golden"
    echo "compare_output: recorded $golden"
    exit 0
fi
status=0
for kind in plain tags; do
    eval actual=\$$kind
    expected=$(sed -n "s/^$kind //p" "$golden")
    if [ "$actual" = "$expected" ]; then
        echo "compare_output: $kind output identical"
    else
        echo "compare_output: $kind output DIFFERS (expected $expected, got $actual)" >&2
        status=1
    fi
done
exit $status
