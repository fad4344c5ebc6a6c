#!/bin/sh
# The wordloom command with a damaged pack: a pack cut short, an empty zip,
# and a zip whose resources are junk each end with exit status 1 and a
# message naming what is wrong.
#   damaged_pack_test.sh WORDLOOM GOOD_PACK
set -u
wordloom=$1
good=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

head -c 100000 "$good" > "$work/cut.dll"
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(work + "/empty.dll", "w") as z:
    z.writestr("readme.txt", "nothing")
with zipfile.ZipFile(work + "/junk.dll", "w") as z:
    for name in ["coreDict.dct", "BigramDict.dct", "lexical.ctx", "nr.dct", "nr.ctx",
                 "ns.dct", "ns.ctx", "tr.dct", "tr.ctx"]:
        z.writestr("data/" + name, "junk")
PY

check() {  # pack, expected text in the message
    out=$(echo "hello" | "$wordloom" --pack "$1" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 1 ]; then
        echo "FAIL: $1: exit status $status, expected 1"; failed=1
    fi
    case $out in
        *"$2"*) printf 'ok: %s\n' "$out" ;;
        *) printf '%s\n' "FAIL: $1: message '$out' lacks '$2'"; failed=1 ;;
    esac
}
check "$work/cut.dll" "cannot open the pack"
check "$work/empty.dll" 'data\coreDict.dct missing or unreadable'
check "$work/junk.dll" 'data\coreDict.dct malformed'
check "$work/junk.dll" 'data\BigramDict.dct malformed'
exit $failed
