"""A batch killed part way (SIGKILL, as a crash or a power cut ends it) loses nothing it saved.

Run inside its own session bus (dbus-run-session) with Debian's python3 (pyatspi):
    killed_batch_check.py QUNMA MDBWRITE

The working folder, the image server and the way the window is driven are those of
accessibility_bus_check.py. "下载" is pressed, and once three images are saved the program is
killed. Then: every image under its final name is whole, the history opens and is sound, each
code it holds names a whole image of this batch that holds that code, and it holds at least the
first image's. The program is started again and a second batch of the same category marks "已有"
exactly the rows whose codes the killed batch recorded.
"""

import os
import signal
import sqlite3
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from busdesktop import stop_process_group  # noqa: E402
from accessibility_bus_check import (  # noqa: E402
    MISSING, NOT_A_PICTURE, ROWS, answer_box, group_of, list_with_keyboard, press_download,
    run_check, start_program, statuses_read, wait_for)

SAVED_BEFORE_THE_KILL = 3


def number_of_file(position):
    """The record number behind the batch's image position.jpg: rows are listed newest first."""
    return ROWS - position


def saved_images(files):
    """The batch folder and the whole images in it, {position: bytes}, once there is a folder."""
    batches = [n for n in os.listdir(files) if os.path.isdir(os.path.join(files, n))]
    if len(batches) != 1:
        return None, {}
    folder = os.path.join(files, batches[0])
    images = {}
    for name in os.listdir(folder):
        stem, dot, ending = name.partition(".")
        if dot and ending == "jpg" and stem.isdigit():
            with open(os.path.join(folder, name), "rb") as image:
                images[int(stem)] = image.read()
    return batches[0], images


def check_after_kill(files, sources):
    """What the killed batch left: returns the failures and the codes its history holds."""
    failures = []
    batch, images = saved_images(files)
    for position, data in sorted(images.items()):
        if data != sources[number_of_file(position)]:
            failures.append(f"{position}.jpg is not the whole image it was saved from")
    history = os.path.join(files, "history.sqlite")
    try:
        db = sqlite3.connect(f"file:{history}?mode=ro", uri=True)
        soundness = db.execute("PRAGMA integrity_check").fetchone()[0]
        rows = db.execute("SELECT code, folder, file FROM codes").fetchall()
        db.close()
    except sqlite3.Error as error:
        return failures + [f"the history does not open: {error}"], set()
    if soundness != "ok":
        failures.append(f"the history is damaged: {soundness}")
    for code, folder, position in rows:
        if folder != batch or position not in images or group_of(number_of_file(position)) != code:
            failures.append(f"the history names {folder}/{position}.jpg for {code}, "
                            f"which is not a whole image of this batch holding it")
    codes = {code for code, _, _ in rows}
    if group_of(number_of_file(1)) not in codes:
        failures.append("the first saved image's code is not in the history")
    print(f"killed with {len(images)} images saved; the history holds {len(codes)} codes")
    return failures, codes


def expected_second_batch(recorded):
    statuses, seen = [], set()
    for number in reversed(range(ROWS)):
        code = group_of(number)
        if number == MISSING:
            statuses.append("失败")
        elif number == NOT_A_PICTURE:
            statuses.append("无二维码")
        elif code in seen:
            statuses.append("重复")
        else:
            statuses.append("已有" if code in recorded else "OK！")
        if number not in (MISSING, NOT_A_PICTURE):
            seen.add(code)
    return statuses


def kill_part_way(qunma, workdir, display, log):
    program, app, _ = start_program(qunma, workdir, display, log)
    try:
        list_with_keyboard(app)
        press_download(app)
        files = os.path.join(workdir, "Files")
        deadline = time.monotonic() + 60
        while len(saved_images(files)[1]) < SAVED_BEFORE_THE_KILL:
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for the first images")
            time.sleep(0.005)
        os.killpg(program.pid, signal.SIGKILL)
        program.wait()
    finally:
        stop_process_group(program)


def second_batch(qunma, workdir, display, log, recorded):
    program, app, _ = start_program(qunma, workdir, display, log)
    try:
        list_with_keyboard(app)
        press_download(app)
        print("box:", answer_box(app))
        expected = expected_second_batch(recorded)
        wait_for("the second batch's marks", lambda: [s for s, _ in statuses_read(app)] == expected)
        print("second batch:", expected)
        return []
    except AssertionError as error:
        return [f"{error}; expected {expected_second_batch(recorded)}, read "
                f"{[s for s, _ in statuses_read(app)]}"]
    finally:
        stop_process_group(program)


def check(qunma, workdir, _rows, display, log):
    images = os.path.join(os.path.dirname(workdir), "images")
    sources = {}
    for number in range(ROWS):
        path = os.path.join(images, f"{number}.png")
        if os.path.exists(path):
            with open(path, "rb") as image:
                sources[number] = image.read()
    kill_part_way(qunma, workdir, display, log)
    failures, recorded = check_after_kill(os.path.join(workdir, "Files"), sources)
    return failures + second_batch(qunma, workdir, display, log, recorded)


if __name__ == "__main__":
    run_check("qunma-killed-", check, "a killed batch kept what it saved, and the next batch knows it")
