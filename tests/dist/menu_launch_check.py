"""Starts qunma the way a desktop menu does and watches it as a screen reader would.

Run inside its own session bus (dbus-run-session) with Debian's python3 (pyatspi):
    menu_launch_check.py DESKTOP_FILE HOME

Starts an X server, runs the desktop entry's command in HOME (where a menu starts programs) with
HOME as the home folder, and reads the program's message boxes through the accessibility bus:
their text is only ever drawn on screen. Passes when the program comes up in
HOME/.local/share/qunma, names the missing database there by its full path, shows its main
window and is still running afterwards.
"""

import os
import shlex
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from busdesktop import (  # noqa: E402
    application_of, enable_accessibility, start_x_server, stop_process_group)

BOX_WAIT_SECONDS = 120
STAY_UP_SECONDS = 5


def exec_command(desktop_file):
    with open(desktop_file, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith("Exec="):
                # Field codes (%f, %u, ...) stand for files and addresses; a menu passes none.
                return [a for a in shlex.split(line[5:].strip()) if not a.startswith("%")]
    sys.exit(f"FAIL: {desktop_file} has no Exec line")


def descendants(node):
    for child in node:
        if child is not None:
            yield child
            yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def box_text(alert):
    return "\n".join(node.name for node in descendants(alert)
                     if node.getRole() == pyatspi.ROLE_LABEL and node.name)


def press_ok(alert):
    for node in descendants(alert):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            node.queryAction().doAction(0)
            return


def main():
    desktop_file, home = sys.argv[1], sys.argv[2]
    workdir = os.path.join(home, ".local", "share", "qunma")
    database = os.path.join(workdir, "data", "data.mdb")
    command = exec_command(desktop_file)
    print("menu command:", " ".join(command))

    logs = tempfile.mkdtemp(prefix="qunma-menu-launch-")
    x_log = open(os.path.join(logs, "xvfb.log"), "w")
    program_log_path = os.path.join(logs, "qunma.log")
    program_log = open(program_log_path, "w")
    x_server, display = start_x_server(x_log)
    enable_accessibility()

    env = {k: v for k, v in os.environ.items()
           if k not in ("XDG_DATA_HOME", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
    env.update(HOME=home, DISPLAY=display)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # Chromium refuses its sandbox as root
    program = subprocess.Popen(command, cwd=home, env=env, stdout=program_log,
                               stderr=subprocess.STDOUT, start_new_session=True)

    def fail(message):
        program_log.flush()
        with open(program_log_path, encoding="utf-8", errors="replace") as log:
            tail = log.read()[-3000:]
        print(f"FAIL: {message}\n--- program output ---\n{tail}", file=sys.stderr)
        sys.exit(1)

    try:
        boxes = []
        database_reported = False
        main_window_seen = False
        deadline = time.monotonic() + BOX_WAIT_SECONDS
        while time.monotonic() < deadline and not (database_reported and main_window_seen):
            if program.poll() is not None:
                fail(f"qunma ended with status {program.returncode} before it showed its boxes")
            time.sleep(0.5)
            app = application_of(program.pid)
            if app is None:
                continue
            try:
                for node in descendants(app):
                    role = node.getRole()
                    if role == pyatspi.ROLE_FRAME and node.name.startswith("群码 - "):
                        main_window_seen = main_window_seen or showing(node)
                    elif role == pyatspi.ROLE_ALERT and showing(node):
                        text = box_text(node)
                        boxes.append(text)
                        print(f"box {len(boxes)} [{node.name}]: {text}")
                        database_reported = database_reported or database in text
                        press_ok(node)
                        break
            except Exception as error:  # a box closed while it was read; look again
                print("accessibility tree changed while read:", error)
        if not boxes:
            fail("no message box appeared")
        if not database_reported:
            fail(f"no box named the missing database {database}")
        if not main_window_seen:
            fail("the main window did not show")

        time.sleep(STAY_UP_SECONDS)
        if program.poll() is not None:
            fail(f"qunma ended with status {program.returncode} after its boxes")
        for folder in ("Files", "data"):
            if not os.path.isdir(os.path.join(workdir, folder)):
                fail(f"no folder {folder} in {workdir}")
        if os.path.exists(os.path.join(home, "Files")):
            fail("the program made Files in the home folder")
        print(f"qunma is up in {workdir} after {len(boxes)} box(es)")
    finally:
        stop_process_group(program)
        x_server.terminate()
        x_server.wait()


if __name__ == "__main__":
    main()
