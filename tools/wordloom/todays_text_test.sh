#!/bin/sh
# Text of today through the wordloom command and the shipped pack: addresses,
# clock times, versions and codes come out whole; traditional characters are
# looked up as simplified ones, tagged, and printed as written; one bad GBK
# byte becomes '?' and the rest of the line reads as before; characters GBK
# lacks come back as they were.
#   todays_text_test.sh WORDLOOM PACK
set -u
wordloom=$1
pack=$2
. "$(dirname "$0")/expect.sh"
run() { printf '%s\n' "$1" | "$wordloom" --pack "$pack" --tags; }

expect "clock time" "$(run '下午15:30到')" "下午/t 15:30/t 到/v"
expect "web address" "$(run '看https://www.example.com/path?a=1。')" \
    "看/v https://www.example.com/path?a=1/nx 。/w"
expect "e-mail, version, code" "$(run 'kefu@shop.com 3.2.0 SF-2023-1216')" \
    "kefu@shop.com/nx 3.2.0/nx SF-2023-1216/nx"
# A recognised name may not begin or end inside a frequent word (十里 in
# 十里长街 is no name).
expect "names keep to word boundaries" "$(run '十里长街别样红')" "十/m 里/q 长街/n 别样/r 红/a"
expect "compound surnames" "$(run '书法家欧阳中石')" "书法家/n 欧阳/nr 中石/nr"
expect "everyday words" "$(run '用微信付款，记得点赞转发')" "用/p 微信/nz 付款/v ，/w 记得/v 点赞/v 转发/v"
expect "traditional" "$(run '臺灣的運費是多少')" "臺灣/ns 的/u 運費/n 是/v 多少/r"
# Characters GBK lacks are printed as they came, each in its place; every
# word has a tag.
expect "emoji and the euro kept" "$(run '很好👍😀，€5〓')" "很/d 好/a 👍😀/a ，/w €/w 5/m 〓/w"
expect "unanalysed characters tagged" "$(run 'é α')" "é/x α/x"
bad=$(printf 'ab\201 cd\201\n\304\372\272\303\n' | "$wordloom" --pack "$pack" --encoding gbk | iconv -f gbk -t utf-8)
expect "bad byte resynchronised" "$bad" "$(printf 'ab ? cd ?\n您好')"
exit $failed
