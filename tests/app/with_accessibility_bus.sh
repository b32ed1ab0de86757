#!/usr/bin/env bash
# Runs a command as under a screen reader: run inside its own session bus (dbus-run-session), it
# turns the accessibility bus on, which Qt then joins, and runs the command.
set -euo pipefail
dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null
exec "$@"
