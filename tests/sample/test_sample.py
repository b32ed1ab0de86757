#!/usr/bin/env python3
"""End to end: sample/make_sample.py builds the demo folder, mdbwrite turns its rows into an
Access file that mdb-export reads back, and scripts/demo_server.py serves its images."""

import argparse
import datetime
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "sample" / "make_sample.py"
SERVER = ROOT / "scripts" / "demo_server.py"

# The three days run over a leap day and a month end.
NOW = "2024-03-01 09:30:00"
DAYS = {"2024-02-28", "2024-02-29", "2024-03-01"}
RECORDS = 120
COLUMNS = ["id", "wxqjianjie", "wxqfabu", "wxqlist", "wxqcity", "wxqimgweb", "wxqyuan"]
NULL = "\\N"

options = None
sample = None  # the folder made once for all tests


def generate(outdir, *extra, now=NOW):
    return subprocess.run(
        [sys.executable, str(GENERATOR), str(outdir), "--mdbwrite", options.mdbwrite,
         "--records", str(RECORDS), "--seed", "7", *(["--now", now] if now else []), *extra],
        capture_output=True, text=True)


def qr_png(text):
    """The image the generator makes of a code's text."""
    return subprocess.run(["qrencode", "-o", "-", "-s", "6", text],
                          capture_output=True, check=True).stdout


def first_category():
    return (ROOT / "sample" / "list.txt").read_bytes().decode("gbk").split("\r\n")[0]


def read_tsv(text):
    lines = text.splitlines()
    return lines[0].split("\t"), [line.split("\t") for line in lines[1:]]


def setUpModule():
    global sample
    sample = tempfile.TemporaryDirectory()
    # Images left by an earlier run in the same folder: none may stand in for a missing one.
    stale = Path(sample.name) / "www" / "qr"
    stale.mkdir(parents=True)
    for i in range(1, RECORDS + 1):
        (stale / f"{i}.png").write_bytes(qr_png("stale"))
    result = generate(sample.name)
    if result.returncode != 0:
        raise RuntimeError(f"make_sample failed: {result.stderr}")


def tearDownModule():
    sample.cleanup()


class GeneratedSampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(sample.name)
        # Unquoted, tab-separated, C-style escapes and \N for NULL: the very form of rows.tsv.
        export = subprocess.run(
            [options.mdbexport, "-Q", "-e", "-d", "\t", "-0", NULL,
             str(cls.root / "data" / "data.mdb"), "erweima"],
            capture_output=True, text=True, check=True)
        cls.header, cls.rows = read_tsv(export.stdout)
        cls.records = [dict(zip(COLUMNS, row)) for row in cls.rows]

    def column(self, name):
        return [r[name] for r in self.records]

    def test_access_table_holds_exactly_the_generated_rows(self):
        specs, tsv_rows = read_tsv((self.root / "data" / "rows.tsv").read_text("utf-8"))
        self.assertEqual([spec.split(":")[0] for spec in specs], COLUMNS)
        self.assertEqual(self.header, COLUMNS)
        self.assertEqual(len(self.rows), RECORDS)
        self.assertEqual(self.rows, tsv_rows)
        self.assertEqual(self.column("id"), [str(i) for i in range(1, RECORDS + 1)])

    def test_category_file_is_gbk_crlf_and_every_category_is_used(self):
        raw = (self.root / "data" / "list.txt").read_bytes()
        self.assertEqual(raw, (ROOT / "sample" / "list.txt").read_bytes())
        self.assertTrue(raw.endswith(b"\r\n"))
        self.assertEqual(raw.count(b"\n"), raw.count(b"\r\n"))
        categories = raw.decode("gbk").split("\r\n")[:-1]
        self.assertGreaterEqual(len(categories), 10)
        self.assertIn("红包福利群", categories)
        self.assertEqual(set(self.column("wxqlist")), set(categories))

    def test_publish_times_cover_the_last_three_days_and_none_is_later_than_now(self):
        times = self.column("wxqfabu")
        for text in times:
            self.assertRegex(text, r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$")
        self.assertEqual({t[:10] for t in times}, DAYS)
        self.assertLessEqual(max(times), NOW)
        # Today's rows crowd into the hours before now rather than thinning out.
        self.assertGreater(sum(t.startswith("2024-03-01") for t in times), RECORDS // 5)

    def test_default_now_is_the_clock(self):
        with tempfile.TemporaryDirectory() as out:
            before = datetime.datetime.now().replace(microsecond=0)
            self.assertEqual(generate(out, now=None).returncode, 0)
            after = datetime.datetime.now()
            _, rows = read_tsv((Path(out) / "data" / "rows.tsv").read_text("utf-8"))
        times = [datetime.datetime.fromisoformat(row[2]) for row in rows]
        self.assertLessEqual(max(times), after)
        days = {before.date() - datetime.timedelta(days=d) for d in range(3)}
        self.assertEqual({t.date() for t in times}, days)

    def test_first_category_holds_rows_of_every_download_outcome(self):
        # The first category's first batch must meet a repeated code, a saved file without a
        # code (a picture and an error page) and a 404, and no row whose NULL field breaks it;
        # every other row's image holds a code of its own.
        qr = self.root / "www" / "qr"
        own = {r["id"]: qr_png(f"qunma-demo-{r['id']}") for r in self.records}
        rows = []
        for r in self.records:
            if r["wxqlist"] == first_category():
                rows.append(r)
            else:
                self.assertEqual((qr / f"{r['id']}.png").read_bytes(), own[r["id"]], r)
        kinds = []
        for r in rows:
            self.assertNotIn(NULL, r.values(), r)
            png = qr / f"{r['id']}.png"
            if not png.exists():
                kinds.append("missing")
            elif not png.read_bytes().startswith(b"\x89PNG\r\n\x1a\n"):
                kinds.append("page")
            elif png.read_bytes() == own[r["id"]]:
                kinds.append("code")
            elif png.read_bytes() in [own[o["id"]] for o in rows if o is not r]:
                kinds.append("repeat")
            else:
                kinds.append("other picture")
        for kind in ("missing", "page", "repeat", "other picture"):
            self.assertIn(kind, kinds)
        self.assertGreater(kinds.count("code"), len(rows) // 2)

    def test_awkward_values_are_present(self):
        self.assertIn(NULL, self.column("wxqcity"))
        self.assertIn(NULL, self.column("wxqyuan"))
        titles = self.column("wxqjianjie")
        for needle in ("'", '"', "%", "_"):
            self.assertTrue(any(needle in t for t in titles), needle)
        # Titles, categories and cities must survive the program's GBK pages.
        for record in self.records:
            for name in ("wxqjianjie", "wxqlist", "wxqcity", "wxqyuan"):
                record[name].encode("gbk")

    def test_every_record_has_its_image_address_on_the_demo_server(self):
        address = re.compile(
            r"^http://(127\.0\.0\.1|localhost):8765/qr/(\d+)\.png(\?h=500&amp;w=260)?$")
        hosts = []
        for record in self.records:
            match = address.match(record["wxqimgweb"])
            self.assertIsNotNone(match, record["wxqimgweb"])
            self.assertEqual(match[2], record["id"])
            hosts.append(match[1] + (match[3] or ""))
        self.assertGreater(hosts.count("127.0.0.1"), hosts.count("localhost"))
        self.assertGreater(hosts.count("localhost"), 0)
        self.assertEqual(hosts.count("localhost?h=500&amp;w=260"), 1)

    def test_port_is_named_in_every_image_address(self):
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(generate(out, "--port", "9123").returncode, 0)
            _, rows = read_tsv((Path(out) / "data" / "rows.tsv").read_text("utf-8"))
        for row in rows:
            self.assertRegex(row[5], r"^http://(127\.0\.0\.1|localhost):9123/qr/")

    def test_output_depends_only_on_the_seed(self):
        rows = (self.root / "data" / "rows.tsv").read_bytes()
        image = (self.root / "www" / "qr" / "1.png").read_bytes()
        with tempfile.TemporaryDirectory() as again:
            self.assertEqual(generate(again).returncode, 0)
            self.assertEqual((Path(again) / "data" / "rows.tsv").read_bytes(), rows)
            self.assertEqual((Path(again) / "www" / "qr" / "1.png").read_bytes(), image)
        with tempfile.TemporaryDirectory() as other:
            self.assertEqual(generate(other, "--seed", "8").returncode, 0)
            self.assertNotEqual((Path(other) / "data" / "rows.tsv").read_bytes(), rows)

    def test_too_few_records_for_every_category_is_refused(self):
        with tempfile.TemporaryDirectory() as out:
            result = generate(out, "--records", "5")
            self.assertEqual(result.returncode, 2)
            self.assertIn("--records must be at least", result.stderr)
            self.assertFalse((Path(out) / "data" / "data.mdb").exists())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DemoServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.www = Path(sample.name) / "www"
        cls.port = free_port()
        cls.server = subprocess.Popen(
            [sys.executable, str(SERVER), "--port", str(cls.port), "--root", str(cls.www)])
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", cls.port), 0.2).close()
                break
            except OSError:
                if cls.server.poll() is not None or time.monotonic() > deadline:
                    cls.tearDownClass()
                    raise
                time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()

    def fetch(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=5) as reply:
            return reply.status, reply.read()

    def test_serves_images_ignoring_the_size_query_and_the_announcement(self):
        expected = (self.www / "qr" / "5.png").read_bytes()
        for path in ("/qr/5.png", "/qr/5.png?h=500&amp;w=260"):
            self.assertEqual(self.fetch(path), (200, expected))
        status, page = self.fetch("/ErWeiMa/index/top.html")
        self.assertEqual(status, 200)
        self.assertIn("charset=gb2312", page.decode("gbk"))

    def test_a_missing_image_answers_404(self):
        missing = [i for i in range(1, RECORDS + 1) if not (self.www / "qr" / f"{i}.png").exists()]
        self.assertTrue(missing)
        with self.assertRaises(urllib.error.HTTPError) as answer:
            self.fetch(f"/qr/{missing[0]}.png")
        self.assertEqual(answer.exception.code, 404)

    def test_a_taken_port_fails_with_a_message(self):
        second = subprocess.run(
            [sys.executable, str(SERVER), "--port", str(self.port), "--root", str(self.www)],
            capture_output=True, text=True, timeout=10)
        self.assertNotEqual(second.returncode, 0)
        self.assertIn(f"cannot listen on 127.0.0.1:{self.port}", second.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--mdbwrite", required=True)
    parser.add_argument("--mdbexport", default="mdb-export")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
