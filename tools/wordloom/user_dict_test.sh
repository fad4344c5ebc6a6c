#!/bin/sh
# The operator's word list through the wordloom command: its words come out
# whole with their tags, a bad line is skipped and named with its number while
# the others count, the list beside the pack is read without --user-dict, and
# a list named with --user-dict must exist.
#   user_dict_test.sh WORDLOOM PACK
set -u
wordloom=$1
pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/expect.sh"

printf '# shop words\n顺丰速运 nt\n包邮 50 v\n退货 abc1\n小米14\n' > "$work/words.txt"
out=$(echo "顺丰速运包邮，小米14到了" | "$wordloom" --pack "$pack" --tags --user-dict "$work/words.txt" 2>"$work/err")
expect "user words whole" "$out" "顺丰速运/nt 包邮/v ，/w 小米14/nz 到/v 了/y"
expect "bad line named" "$(cat "$work/err")" "wordloom: $work/words.txt:4: skipped: the second field must be a count or a tag"

cp "$pack" "$work/wordloom.db.dll"
cp "$work/words.txt" "$work/wordloom.user.txt"
out=$(echo "顺丰速运" | "$wordloom" --pack "$work/wordloom.db.dll" 2>/dev/null)
expect "list beside the pack" "$out" "顺丰速运"

echo "x" | "$wordloom" --pack "$pack" --user-dict "$work/absent.txt" >/dev/null 2>"$work/err"
expect "named list absent: exit status" "$?" "1"
expect "named list absent: message" "$(cat "$work/err")" "wordloom: no user dictionary at '$work/absent.txt'"
exit $failed
