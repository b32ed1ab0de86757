"""How quickly the real window answers a screen reader with many rows listed.

Run inside its own session bus with Debian's python3 (pyatspi), from the build folder:
    dbus-run-session -- /usr/bin/python3 ../bench/app/accessibility_bus_bench.py app/qunma tools/mdbwrite [ROWS]

Writes a database of ROWS records (default 1,000,000) of one category with mdbwrite, starts an X
server and qunma on it with the accessibility bus on, lists the category with the keyboard, then
times, over the bus as a screen reader asks: the table's row and column counts, its headers, the
cells of the first, a middle and the last row, and the current row after an arrow press. Prints
each question's slowest and median answer over a few rounds; the goal is 50 ms for each.

The window's UI thread answers the bus, so a question asked every 10 ms while the listing runs
is also a probe of the real window from outside: its slowest answer is the longest freeze.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import pyatspi

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "app"))
from busdesktop import application_of, enable_accessibility, start_x_server, stop_process_group  # noqa: E402
from accessibility_bus_check import (  # noqa: E402
    COLUMNS, CONTACT, HEADERS, find, focused, press, wait_for)

CATEGORY = "红包福利群"
ROUNDS = 5
GOAL_MS = 50


def make_workdir(folder, mdbwrite, rows):
    os.makedirs(os.path.join(folder, "data"))
    with open(os.path.join(folder, "data", "list.txt"), "wb") as out:
        out.write((CATEGORY + "\r\n").encode("gbk"))
    tsv = os.path.join(folder, "rows.tsv")
    with open(tsv, "w", encoding="utf-8") as out:
        out.write(COLUMNS + "\n")
        for n in range(rows):
            day, second = divmod(n, 86400)
            out.write(f"{n}\t红包福利交流{n}群\t2026-{1 + day // 28 % 12:02d}-{1 + day % 28:02d} "
                      f"{second // 3600:02d}:{second // 60 % 60:02d}:{second % 60:02d}\t{CATEGORY}"
                      f"\t北京\thttp://127.0.0.1:1/qr/{n}.png\t示例群站\n")
    with open(tsv, "rb") as rows_in:
        subprocess.run([mdbwrite, os.path.join(folder, "data", "data.mdb"), "erweima"],
                       stdin=rows_in, check=True)
    os.remove(tsv)


def probe_while_listing(app, rows):
    """Asks the window a cheap question every 10 ms from the key press that lists the category
    until a second after every row is listed; returns the slowest answer, when it came, and when
    the last row was listed (seconds from the press)."""
    # The row count is asked of the window each time (names may come from the client's cache).
    table = find(app, pyatspi.ROLE_TABLE, "结果列表").queryTable()
    start = time.perf_counter()
    pyatspi.Registry.generateKeyboardEvent(0xff54, None, pyatspi.KEY_SYM)  # Down: the category
    slowest, slowest_at, listed_at = 0.0, 0.0, None
    while True:
        asked = time.perf_counter()
        listed = table.nRows == rows
        answered = time.perf_counter()
        if answered - asked > slowest:
            slowest, slowest_at = answered - asked, asked - start
        if listed and listed_at is None:
            listed_at = answered - start
        if listed_at is not None and answered - start > listed_at + 1:
            return slowest * 1000, slowest_at, listed_at
        if answered - start > 120:
            sys.exit("FAIL: the rows were not all listed within 120 s")
        time.sleep(max(0.0, 0.01 - (time.perf_counter() - asked)))


def timed(question):
    start = time.perf_counter()
    answer = question()
    return (time.perf_counter() - start) * 1000, answer


def measure(app, rows):
    table = find(app, pyatspi.ROLE_TABLE, "结果列表").queryTable()
    questions = {
        "row and column counts": lambda: (table.nRows, table.nColumns),
        "the 8 headers": lambda: [table.getColumnHeader(c).name for c in range(len(HEADERS))],
        "first row's 8 cells": lambda: [table.getAccessibleAt(0, c).name for c in range(8)],
        "middle row's 8 cells": lambda: [table.getAccessibleAt(rows // 2, c).name for c in range(8)],
        "last row's 8 cells": lambda: [table.getAccessibleAt(rows - 1, c).name for c in range(8)],
    }
    times = {name: [] for name in questions}
    for _ in range(ROUNDS):
        for name, question in questions.items():
            ms, answer = timed(question)
            times[name].append(ms)
    counts = questions["row and column counts"]()
    if counts != (rows, len(HEADERS)):
        sys.exit(f"FAIL: the table reads {counts}, expected {(rows, len(HEADERS))}")
    return times


def current_row_after_arrow(app):
    """An arrow press in the list, then how long until the bus says which row is current."""
    table = find(app, pyatspi.ROLE_TABLE, "结果列表").queryTable()
    press(0xff09)  # Tab, into the list
    start = time.perf_counter()
    pyatspi.Registry.generateKeyboardEvent(0xff54, None, pyatspi.KEY_SYM)  # Down
    # Asked again and again, as the answer itself is what is timed.
    while not (table.isRowSelected(0) and any(focused(table.getAccessibleAt(0, c))
                                              for c in range(len(HEADERS)))):
        if time.perf_counter() - start > 60:
            sys.exit("FAIL: the first row never became current")
        time.sleep(0.001)
    return (time.perf_counter() - start) * 1000


def main():
    qunma, mdbwrite = (os.path.abspath(a) for a in sys.argv[1:3])
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    scratch = tempfile.mkdtemp(prefix="qunma-bus-bench-")
    workdir = os.path.join(scratch, "work")
    make_workdir(workdir, mdbwrite, rows)
    size = os.path.getsize(os.path.join(workdir, "data", "data.mdb"))
    print(f"{rows:,} rows, file {size / 1e6:.0f} MB")
    with open(os.path.join(scratch, "xvfb.log"), "w") as x_log, \
            open(os.path.join(scratch, "qunma.log"), "w") as log:
        x_server, display = start_x_server(x_log)
        enable_accessibility(display)
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env.update(DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        program = subprocess.Popen([qunma], cwd=workdir, env=env, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            app = wait_for("qunma on the bus", lambda: application_of(program.pid))
            contact = wait_for("the contact line", lambda: find(app, pyatspi.ROLE_LABEL, CONTACT))
            box = contact.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2,
                                                "b1c")
            categories = wait_for("the categories", lambda: find(app, pyatspi.ROLE_LIST, "分类"))
            for _ in range(5):
                press(0xff09)  # Tab, to the categories
            wait_for("the categories focused", lambda: focused(categories))
            freeze_ms, freeze_at, listed_at = probe_while_listing(app, rows)
            times = measure(app, rows)
            arrow_ms = current_row_after_arrow(app)
        finally:
            stop_process_group(program)
            x_server.terminate()
            x_server.wait()
    print(f"{'question over the bus':28} {'median ms':>10} {'slowest ms':>11}   goal {GOAL_MS} ms")
    for name, ms in times.items():
        print(f"{name:28} {statistics.median(ms):10.1f} {max(ms):11.1f}")
    print(f"{'arrow press -> row current':28} {arrow_ms:10.1f} {arrow_ms:11.1f}   (one press)")
    print(f"first listing: every row listed {listed_at:.2f} s after the key press; longest "
          f"freeze {freeze_ms:.1f} ms, at +{freeze_at:.2f} s (a question every 10 ms)")


if __name__ == "__main__":
    main()
