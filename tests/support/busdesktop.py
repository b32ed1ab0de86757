"""An X server and the accessibility bus for the tests that read the real program as a screen
reader does. Run inside a session bus of its own (dbus-run-session), with Debian's pyatspi."""

import os
import signal
import subprocess
import sys

import pyatspi


def start_x_server(log):
    """Starts Xvfb on a free display; returns the server and its display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end) as display_number:
        number = display_number.readline().strip()
    if not number:
        sys.exit("FAIL: Xvfb did not start")
    return server, ":" + number


def enable_accessibility(display=None):
    """What a screen reader does on start: Qt joins the accessibility bus once this is set.
    With a display, the bus's registry can also synthesize keys and clicks there."""
    if display:
        subprocess.run(["dbus-update-activation-environment", f"DISPLAY={display}"], check=True)
    subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
         "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL)


def application_of(pid):
    """The bus's application of process pid, or None while it has not joined."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass  # an application that went away while listed
    return None


def stop_process_group(program):
    """Ends a program started in a session of its own, with all it started: politely first."""
    if program.poll() is not None:
        return
    os.killpg(program.pid, signal.SIGTERM)
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(program.pid, signal.SIGKILL)
        program.wait()
