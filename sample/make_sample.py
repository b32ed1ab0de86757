#!/usr/bin/env python3
"""Builds an invented demo data set for qunma.

OUTDIR/data/list.txt   the category file (GBK, CR LF), copied from sample/list.txt
OUTDIR/data/rows.tsv   the rows of table erweima in mdbwrite's input form
OUTDIR/data/data.mdb   made from rows.tsv by mdbwrite
OUTDIR/www/            what scripts/demo_server.py serves: qr/<id>.png and the announcement page

All group titles, source sites and QR contents are invented. Publish times fall on today and the
two days before, none later than --now. A few rows of the first category get an image that
repeats another row's code, holds no code or is missing (the server answers 404), so the first
batch download of that category shows every status. The output depends only on --records,
--seed, --now and --port, so two runs with the same values give the same files.
"""

import argparse
import datetime
import random
import shutil
import struct
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
LIST_FILE = HERE / "list.txt"

TABLE = "erweima"
COLUMNS = [
    ("id", "long"),
    ("wxqjianjie", "text(255)"),
    ("wxqfabu", "text(50)"),
    ("wxqlist", "text(50)"),
    ("wxqcity", "text(50)"),
    ("wxqimgweb", "text(255)"),
    ("wxqyuan", "text(100)"),
]
COLUMN_NAMES = [name for name, _ in COLUMNS]

# Most images come from the plain server address; every fifth uses the host name that the
# program's ImageHost setting names, so the gallery page shows both tile forms.
DEFAULT_PORT = 8765
PLAIN_HOST = "127.0.0.1"
IMAGE_HOST = "localhost"
SIZE_QUERY = "?h=500&amp;w=260"

# What the image of a row of the first category holds, by the row's position in that category's
# listing (newest first); every other row's image holds a code of its own. "repeat" is the code of
# the row two places up, "blank" a picture without a code, "page" an error page where the picture
# should be, "missing" no file at all. Spread over the first screenful, so a newcomer's first
# batch shows "重复", "无二维码" and "失败" among the "OK！" rows and ends with the counted notice;
# its second batch marks the codes the first saved "已有".
FIRST_CATEGORY_IMAGES = {2: "repeat", 4: "blank", 6: "missing", 9: "page", 12: "repeat"}
FIRST_CATEGORY_MIN = max(FIRST_CATEGORY_IMAGES) + 1
ERROR_PAGE = ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>图片已删除</title></head>\n'
              '<body><p>该二维码图片已被删除</p></body></html>\n').encode("utf-8")

CITIES = [
    "北京", "上海", "广州", "深圳", "杭州", "成都", "重庆", "武汉", "西安", "南京",
    "天津", "苏州", "长沙", "郑州", "青岛", "沈阳", "大连", "厦门", "福州", "济南",
    "合肥", "昆明", "南宁", "贵阳", "哈尔滨", "长春", "石家庄", "太原", "南昌", "兰州",
    "宁波", "无锡", "佛山", "东莞", "海口", "乌鲁木齐",
]
SOURCES = ["示例群站", "演示二维码网", "样例群导航", "虚构社群汇", "模拟码库"]
TAGS = [
    "每日签到", "新人必进", "限时开放", "官方认证", "无广告", "老友专属", "周末活跃",
    "夜猫子", "互帮互助", "满员即换", "诚信为本", "长期有效",
]
TEMPLATES = [
    "{city}{base}{n}群",
    "{base}交流{n}群",
    "{city}{base}·{tag}",
    "【{tag}】{base}群",
    "{tag}{base}互助群",
    "{city}{tag}{base}群",
]

# Titles that put quoting and LIKE wildcards through the queries, with their categories.
SPECIAL_TITLES = [
    ("宝妈's 育儿交流群", "宝妈群"),
    ("\"天天领红包\"福利群", "红包福利群"),
    ("'周末'同城羽毛球群", "运动健身群"),
    ("100%返现_购物优惠群", "购物优惠群"),
]

# Fields left NULL in a few records. Reading such a record is an error for the program, so
# these records get the oldest publish times and come last in every listing. None of them is in
# the first category, whose first batch download would otherwise end with the error notice.
NULL_FIELDS = ["wxqcity", "wxqcity", "wxqyuan"]


def read_categories():
    return LIST_FILE.read_bytes().decode("gbk").splitlines()


def escape_cell(value):
    if value is None:
        return "\\N"
    return (value.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def make_title(rng, category, city):
    base = category[:-1] if category.endswith("群") else category
    template = rng.choice(TEMPLATES)
    return template.format(city=city, base=base, tag=rng.choice(TAGS), n=rng.randint(1, 30))


def publish_time(rng, day_start, now, earliest):
    """A moment of the day that starts at day_start, not before earliest and not after now."""
    latest = min(day_start + datetime.timedelta(seconds=86399), now)
    span = int((latest - earliest).total_seconds())
    return earliest + datetime.timedelta(seconds=rng.randint(0, span))


def make_records(count, seed, now, port=DEFAULT_PORT):
    """Returns the rows of erweima as dicts, ids 1..count in order of publish time. Each row also
    says what its image holds: "image" is "code" (with the code's text in "code"), "blank",
    "page" or "missing"."""
    categories = read_categories()
    plain_count = count - len(SPECIAL_TITLES)
    least = len(categories) + FIRST_CATEGORY_MIN - 1
    if plain_count < least:
        raise ValueError(f"--records must be at least {least + len(SPECIAL_TITLES)}")
    rng = random.Random(seed)

    # One of each category first, so every category is used, and enough of the first for its
    # demo images; then a mix that favours the first categories of the list.
    cats = categories + [categories[0]] * (FIRST_CATEGORY_MIN - 1) + rng.choices(
        categories, weights=range(len(categories), 0, -1), k=plain_count - least)
    rng.shuffle(cats)
    titled = [(None, c) for c in cats] + SPECIAL_TITLES

    # A third of the rows on each day; today's run from midnight up to now.
    days = [datetime.datetime.combine(now.date() - datetime.timedelta(days=d), datetime.time())
            for d in (2, 1, 0)]
    after_nulls = days[0] + datetime.timedelta(minutes=len(NULL_FIELDS))
    records = []
    for title, category in titled:
        city = rng.choice(CITIES)
        day = rng.choice(days)
        records.append({
            "wxqjianjie": title or make_title(rng, category, city),
            "wxqfabu": publish_time(rng, day, now, max(day, after_nulls)),
            "wxqlist": category,
            "wxqcity": city,
            "wxqyuan": rng.choice(SOURCES),
        })

    elsewhere = [r for r in records if r["wxqlist"] != categories[0]]
    for minute, field in enumerate(NULL_FIELDS):
        elsewhere[minute][field] = None
        elsewhere[minute]["wxqfabu"] = days[0] + datetime.timedelta(minutes=minute)

    records.sort(key=lambda r: r["wxqfabu"])
    for i, record in enumerate(records, start=1):
        record["id"] = str(i)
        record["wxqfabu"] = record["wxqfabu"].strftime("%Y-%m-%d %H:%M:%S")
        host = IMAGE_HOST if i % 5 == 0 else PLAIN_HOST
        record["wxqimgweb"] = f"http://{host}:{port}/qr/{i}.png"
        record["image"] = "code"
        record["code"] = f"qunma-demo-{i}"
    # One host address that already carries the size query: the gallery page makes no tile for it.
    on_host = [r for r in records if r["wxqimgweb"].startswith(f"http://{IMAGE_HOST}:")]
    on_host[-1]["wxqimgweb"] += SIZE_QUERY

    listing = [r for r in reversed(records) if r["wxqlist"] == categories[0]]
    for position, kind in FIRST_CATEGORY_IMAGES.items():
        record = listing[position]
        record["image"] = "code" if kind == "repeat" else kind
        record["code"] = listing[position - 2]["code"] if kind == "repeat" else None
    return records


def write_rows(records, path):
    lines = ["\t".join(f"{name}:{kind}" for name, kind in COLUMNS)]
    for record in records:
        lines.append("\t".join(escape_cell(record[name]) for name in COLUMN_NAMES))
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def plain_png(size=174):
    """A grey frame on white: a picture that holds no code."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    lines = b"".join(
        b"\0" + bytes(0x99 if min(x, y, size - 1 - x, size - 1 - y) < 8 else 0xF4
                       for x in range(size))
        for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 0)  # 8-bit grey
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(lines))
            + chunk(b"IEND", b""))


def write_images(records, folder):
    # Emptied first: a file left by an earlier run would answer where a missing image must not.
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)

    def write(record):
        path = folder / f"{record['id']}.png"
        if record["image"] == "code":
            subprocess.run(["qrencode", "-o", str(path), "-s", "6", record["code"]], check=True)
        elif record["image"] == "blank":
            path.write_bytes(plain_png())
        elif record["image"] == "page":
            path.write_bytes(ERROR_PAGE)

    with ThreadPoolExecutor() as pool:
        list(pool.map(write, records))


def write_announcement(records, today, www):
    page = www / "ErWeiMa" / "index" / "top.html"
    page.parent.mkdir(parents=True, exist_ok=True)
    day = today.isoformat()
    fresh = sum(1 for r in records if r["wxqfabu"].startswith(day))
    # The strip in the window is 49 pixels high: one line, no margins, no scroll bars.
    text = (
        '<!DOCTYPE html>\r\n<html><head>\r\n'
        '<meta http-equiv="Content-Type" content="text/html; charset=gb2312">\r\n'
        '<title>公告</title>\r\n'
        '<style>html,body{margin:0;height:49px;overflow:hidden;background:#fff8e6;}'
        'p{margin:0;line-height:49px;font:15px/49px "Microsoft YaHei","WenQuanYi Micro Hei",'
        'sans-serif;color:#a33;text-align:center;white-space:nowrap;}</style>\r\n'
        '</head><body>\r\n'
        f'<p>【公告】演示数据均为虚构，二维码内容只是测试文本。今日（{day}）更新 {fresh} 条，'
        f'三天内共 {len(records)} 条。</p>\r\n'
        '</body></html>\r\n'
    )
    page.write_bytes(text.encode("gbk"))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir", type=Path)
    parser.add_argument("--records", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--now", type=datetime.datetime.fromisoformat,
                        default=datetime.datetime.now().replace(microsecond=0),
                        help="'YYYY-MM-DD HH:MM:SS', default the local time: no publish time is later")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="the demo server's port, named in the image addresses")
    parser.add_argument("--mdbwrite", type=Path, default=REPO / "build" / "tools" / "mdbwrite")
    args = parser.parse_args(argv)

    try:
        records = make_records(args.records, args.seed, args.now, args.port)
    except ValueError as error:
        parser.error(str(error))

    data = args.outdir / "data"
    www = args.outdir / "www"
    data.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(LIST_FILE, data / "list.txt")
    write_rows(records, data / "rows.tsv")
    write_images(records, www / "qr")
    write_announcement(records, args.now.date(), www)

    if not args.mdbwrite.is_file():
        sys.exit(f"make_sample: mdbwrite not found at {args.mdbwrite} (build it or pass --mdbwrite)")
    with open(data / "rows.tsv", "rb") as rows:
        result = subprocess.run([str(args.mdbwrite), str(data / "data.mdb"), TABLE], stdin=rows)
    if result.returncode != 0:
        sys.exit(f"make_sample: mdbwrite failed with exit code {result.returncode}")


if __name__ == "__main__":
    main()
