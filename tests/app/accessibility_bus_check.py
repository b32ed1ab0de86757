"""Reads the real window through the accessibility bus, as a screen reader does.

Run inside its own session bus (dbus-run-session) with Debian's python3 (pyatspi):
    accessibility_bus_check.py QUNMA MDBWRITE

Makes a small working folder (a category file and a database written by mdbwrite, whose image
addresses point at a server on 127.0.0.1 started here), starts an X server and qunma there, lists
the second category with the keyboard alone (Tab to the categories, two arrow presses), then
reads through the bus: the result list's headers, row count and first and last rows, the values
of the total, the category and the image width with their captions, and the progress bar's value
and range; then Tab and an arrow press make the first row current. Then "下载" is pressed through
the bus, and once the batch's box is read and answered: every row's status and the code text it
describes, the remaining count, and the bar again. Passes when each reads as the window shows it.
"""

import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from busdesktop import (  # noqa: E402
    application_of, enable_accessibility, start_x_server, stop_process_group)

CATEGORIES = ["红包福利群", "宝妈群", "读书群"]
LISTED = CATEGORIES[1]
ROWS = 12  # of LISTED, one a day, the newest first
HEADERS = ["Num", "标题", "发布时间", "类型", "城市", "二维码", "状态", "来源"]
COLUMNS = ("id:long\twxqjianjie:text(255)\twxqfabu:text(50)\twxqlist:text(50)\twxqcity:text(50)"
           "\twxqimgweb:text(255)\twxqyuan:text(100)")
WAIT_SECONDS = 60  # each wait ends as soon as its state is reached; the bound is for a loaded machine
CONTACT = "群码助手 · 好群天天有"


# What the image server holds for the listed rows: a QR code of most groups, where two groups are
# advertised twice; one page that is not a picture, one image missing.
NOT_A_PICTURE, MISSING = 5, 3


def group_of(number):
    return f"https://weixin.qq.com/g/BUSCHECK{number % 10}"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_images(folder):
    """An HTTP server on 127.0.0.1 for the rows' images; returns it, serving, and its port."""
    os.makedirs(folder)
    for number in range(ROWS):
        path = os.path.join(folder, f"{number}.png")
        if number == NOT_A_PICTURE:
            with open(path, "w", encoding="utf-8") as page:
                page.write("<html>not found</html>")
        elif number != MISSING:
            subprocess.run(["qrencode", "-s", "6", "-o", path, group_of(number)], check=True)
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


def expected_batch():
    """Each listed row's status and the code text it describes, newest first; the box's text."""
    statuses, seen = [], set()
    for number in reversed(range(ROWS)):
        if number == MISSING:
            statuses.append(("失败", ""))
        elif number == NOT_A_PICTURE:
            statuses.append(("无二维码", ""))
        else:
            statuses.append(("重复" if group_of(number) in seen else "OK！", group_of(number)))
            seen.add(group_of(number))
    counts = [(label, sum(1 for s, _ in statuses if s == status))
              for label, status in (("成功", "OK！"), ("重复", "重复"), ("无二维码", "无二维码"),
                                    ("失败", "失败"))]
    notice = "下载完毕：" + "，".join(f"{label} {n} 个" for label, n in counts if n) + "！"
    return statuses, notice


def row(number, category, day, port):
    title = f"{category[:-1]}交流{number}群"
    return [str(number), title, f"2026-12-{day:02d} 09:00:00", category, "北京",
            f"http://127.0.0.1:{port}/{number}.png", "示例群站"]


def make_workdir(folder, mdbwrite, port):
    os.makedirs(os.path.join(folder, "data"))
    with open(os.path.join(folder, "data", "list.txt"), "wb") as out:
        out.write("".join(c + "\r\n" for c in CATEGORIES).encode("gbk"))
    rows = [row(n, LISTED, 1 + n, port) for n in range(ROWS)]
    rows += [row(100 + n, c, 20, port) for n, c in enumerate([CATEGORIES[0], CATEGORIES[2]])]
    tsv = COLUMNS + "\n" + "".join("\t".join(r) + "\n" for r in rows)
    subprocess.run([mdbwrite, os.path.join(folder, "data", "data.mdb"), "erweima"],
                   input=tsv.encode("utf-8"), check=True)
    newest, oldest = rows[ROWS - 1], rows[0]
    # A row as the list shows it: its number in the listing, then the record, "状态" unset.
    shown = lambda position, r: [str(position)] + r[1:6] + [" - ", r[6]]
    return shown(0, newest), shown(ROWS - 1, oldest)


def controls(node):
    """The window's controls; tables' cells and the browser panes' pages are not walked."""
    for child in node:
        if child is None:
            continue
        yield child
        if child.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_DOCUMENT_WEB) \
                and child.name not in ("公告", "二维码预览"):
            yield from controls(child)


def find(app, role, name):
    for node in controls(app):
        if node.getRole() == role and node.name == name:
            return node
    return None


def focused(node):
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def caption_of(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name.strip()
    return None


def value_labelled(app, caption):
    for node in controls(app):
        if node.getRole() == pyatspi.ROLE_LABEL and (caption_of(node) or "").endswith(caption):
            return node.name
    return None


def press(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    time.sleep(0.3)


def wait_for(what, test):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        try:
            found = test()
            if found:
                return found
        except Exception:  # the tree changed while read; look again
            pass
        time.sleep(0.3)
    raise AssertionError(f"timed out waiting for {what}")


def check(failures, what, got, expected):
    print(f"{what}: {got!r}")
    if got != expected:
        failures.append(f"{what}: {got!r}, expected {expected!r}")


def read_window(app, first, last):
    failures = []
    table = find(app, pyatspi.ROLE_TABLE, "结果列表")
    if table is None:
        return ["no table named 结果列表"]
    cells = table.queryTable()
    check(failures, "rows", cells.nRows, ROWS)
    check(failures, "columns", cells.nColumns, len(HEADERS))
    check(failures, "headers", [cells.getColumnHeader(c).name for c in range(len(HEADERS))],
          HEADERS)
    check(failures, "first row", [cells.getAccessibleAt(0, c).name for c in range(8)], first)
    check(failures, "last row", [cells.getAccessibleAt(ROWS - 1, c).name for c in range(8)], last)
    check(failures, "合计", value_labelled(app, "合计："), str(ROWS))
    check(failures, "操作分类", value_labelled(app, "操作分类："), LISTED)
    check(failures, "图片宽度", value_labelled(app, "图片宽度："), "223")
    bar = find(app, pyatspi.ROLE_PROGRESS_BAR, "进度").queryValue()
    # The listing's bar runs over its rows after the first and ends full.
    check(failures, "progress", (bar.minimumValue, bar.currentValue, bar.maximumValue),
          (0.0, float(ROWS - 1), float(ROWS - 1)))
    return failures


def showing_box(app):
    return next((n for n in controls(app) if n.getRole() == pyatspi.ROLE_ALERT
                 and n.getState().contains(pyatspi.STATE_SHOWING)), None)


def press_download(app):
    find(app, pyatspi.ROLE_PUSH_BUTTON, "下载").queryAction().doAction(0)


def answer_box(app):
    """Waits for a message box, answers it and returns its text."""
    box = wait_for("a message box", lambda: showing_box(app))
    text = "\n".join(n.name for n in controls(box) if n.getRole() == pyatspi.ROLE_LABEL and n.name)
    next(n for n in controls(box) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON) \
        .queryAction().doAction(0)
    return text


def statuses_read(app):
    """Each listed row's status and the code text it describes, as the bus reads them."""
    table = find(app, pyatspi.ROLE_TABLE, "结果列表").queryTable()
    status = HEADERS.index("状态")
    cells = [table.getAccessibleAt(p, status) for p in range(ROWS)]
    return [(c.name, c.description) for c in cells]


def read_batch(app, opened):
    """Presses "下载" as a client does, answers the batch's box, then reads what it marked."""
    failures = []
    statuses, notice = expected_batch()
    press_download(app)
    check(failures, "box", answer_box(app), notice)
    # The folder opens after the box, as the batch's last step.
    wait_for("the batch's folder opened", lambda: os.path.exists(opened))
    check(failures, "statuses", statuses_read(app), statuses)
    check(failures, "剩余", value_labelled(app, "下载："), "0")
    bar = find(app, pyatspi.ROLE_PROGRESS_BAR, "进度").queryValue()
    # A batch measures itself: its bar runs over its rows and ends full.
    check(failures, "progress after the batch",
          (bar.minimumValue, bar.currentValue, bar.maximumValue), (0.0, float(ROWS), float(ROWS)))
    return failures


def desktop_opener(folder):
    """An xdg-open that notes what it was asked to open, so the batch's last step is seen."""
    os.makedirs(folder)
    opened = os.path.join(folder, "opened")
    with open(os.path.join(folder, "xdg-open"), "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    os.chmod(os.path.join(folder, "xdg-open"), 0o755)
    return opened


def start_program(qunma, workdir, display, log):
    """Starts qunma in workdir on display with the bus on and a desktop opener that notes what
    it opens; returns the program, its application on the bus and the opener's notes file."""
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM",)}
    bin_folder = os.path.join(os.path.dirname(workdir), "bin")
    opened = os.path.join(bin_folder, "opened")
    if not os.path.exists(bin_folder):
        desktop_opener(bin_folder)
    env.update(DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               PATH=bin_folder + os.pathsep + env.get("PATH", "/usr/bin:/bin"))
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # Chromium refuses its sandbox as root
    program = subprocess.Popen([qunma], cwd=workdir, env=env, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        return program, wait_for("qunma on the bus", lambda: application_of(program.pid)), opened
    except AssertionError:
        stop_process_group(program)
        raise


def list_with_keyboard(app):
    """Lists the second category with the keyboard alone, as a screen reader user would."""
    frame = wait_for("the main window", lambda: next(
        (n for n in app if n is not None and n.getRole() == pyatspi.ROLE_FRAME
         and n.getState().contains(pyatspi.STATE_SHOWING)), None))
    # No window manager gives the window the keyboard: a click on the contact line does.
    contact = wait_for("the contact line", lambda: find(app, pyatspi.ROLE_LABEL, CONTACT))
    box = contact.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")
    wait_for("the window active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))
    keyword = find(app, pyatspi.ROLE_TEXT, "输入关键词")
    wait_for("the keyword box focused", lambda: focused(keyword))
    categories = find(app, pyatspi.ROLE_LIST, "分类")
    for _ in range(5):  # 搜索, 今日全部, 下载, 打开目录, the categories
        press(0xff09)  # Tab
    wait_for("the categories focused", lambda: focused(categories))
    press(0xff54)  # Down: the first category
    press(0xff54)  # Down: the second
    wait_for(f"{LISTED} listed", lambda: value_labelled(app, "合计：") == str(ROWS))


def run(qunma, workdir, rows, display, log):
    program, app, opened = start_program(qunma, workdir, display, log)
    try:
        list_with_keyboard(app)
        failures = read_window(app, *rows)
        # On into the list: the first arrow press makes the first row current and selected.
        press(0xff09)  # Tab
        press(0xff54)  # Down
        table = find(app, pyatspi.ROLE_TABLE, "结果列表").queryTable()
        try:
            wait_for("the first row current", lambda: table.isRowSelected(0) and any(
                focused(table.getAccessibleAt(0, c)) for c in range(len(HEADERS))))
            print("current row: 0, selected")
        except AssertionError as error:
            failures.append(str(error))
        return failures + read_batch(app, opened)
    finally:
        stop_process_group(program)


def run_check(prefix, check, passed):
    """The session every check of the whole program runs in: a scratch folder with the image
    server and the working folder, an X server with the bus on, then check(qunma, workdir,
    rows, display, log), which returns its failures. Exits 1 naming them, with the program's
    last output; else prints passed. rows: the first and last row as the list shows them."""
    qunma, mdbwrite = (os.path.abspath(a) for a in sys.argv[1:3])
    scratch = tempfile.mkdtemp(prefix=prefix)
    workdir = os.path.join(scratch, "work")
    images, port = serve_images(os.path.join(scratch, "images"))
    rows = make_workdir(workdir, mdbwrite, port)
    log_path = os.path.join(scratch, "qunma.log")
    with open(os.path.join(scratch, "xvfb.log"), "w") as x_log, open(log_path, "w") as log:
        x_server, display = start_x_server(x_log)
        try:
            enable_accessibility(display)
            failures = check(qunma, workdir, rows, display, log)
        except AssertionError as error:
            failures = [str(error)]
        finally:
            x_server.terminate()
            x_server.wait()
            images.shutdown()
    if failures:
        with open(log_path, encoding="utf-8", errors="replace") as out:
            tail = out.read()[-3000:]
        print("FAIL:\n  " + "\n  ".join(failures) + f"\n--- program output ---\n{tail}",
              file=sys.stderr)
        sys.exit(1)
    print(passed)


if __name__ == "__main__":
    run_check("qunma-bus-", run, "the window reads on the accessibility bus as it shows")
