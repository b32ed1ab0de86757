#!/usr/bin/env bash
# Seeds for reader_fuzz, made at run time into CORPUS: small files from mdbwrite (the erweima
# shape, a memo table, an empty table), the shared real Access samples of at most 256 KB (the
# inputs' size limit) and the shared fuzz findings beside the project. The same every time: the
# writer's creation date is fixed, so the test command replays the same bytes.
# usage: reader_fuzz_seeds.sh CORPUS BUILD_DIR
set -euo pipefail
corpus=$1
mdbwrite=$2/tools/mdbwrite
root=$(cd "$(dirname "$0")/.." && pwd)
export SOURCE_DATE_EPOCH=1700000000

printf 'id:long\twxqjianjie:text(255)\twxqfabu:text(50)\twxqlist:text(50)\twxqcity:text(50)\twxqimgweb:text(255)\twxqyuan:text(100)\n1\t宝妈福利群 每天红包\t2024-05-01 10:00\t宝妈群\t北京\thttp://img.example.com/qr/1.jpg\twww.example.com\n2\tabc\t2024-05-02 11:30\t\\N\t\t\\N\tx\n' \
    | "$mdbwrite" "$corpus/erweima.mdb" erweima
{
    printf 'id:long\tbody:memo\twhen:datetime\n'
    printf '1\tshort\t2024-01-02 03:04:05\n'
    printf '2\t%s\t\\N\n' "$(head -c 6000 /dev/zero | tr '\0' 'a')"   # one long-value row
    printf '3\t%s\t1999-12-31 23:59:59\n' "$(printf '长文本%.0s' $(seq 1 1500))"  # a chain
    printf '4\t\\N\t\\N\n'
} | "$mdbwrite" "$corpus/memo.mdb" memos
printf 'id:long\tname:text(10)\n' | "$mdbwrite" "$corpus/empty.mdb" empty

shared=${QUNMA_SHARED_DIR:-$root/../shared}/reference
if [ -d "$shared/access-samples" ]; then
    find "$shared/access-samples" "$shared/fuzz-findings" -maxdepth 1 -type f \
        \( -name '*.mdb' -o -name '*.accdb' \) -size -257k -exec cp {} "$corpus"/ \;
else
    echo "reader_fuzz_seeds: no shared samples at $shared; seeding with mdbwrite files only" >&2
fi
