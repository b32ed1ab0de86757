#!/usr/bin/env bash
# Installs, builds, makes fresh demo data in run/ and starts qunma there with the demo server
# behind it. Arguments are passed to qunma.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=8765
cd "$root"

scripts/install-deps.sh
scripts/build.sh

# Regenerated every run so that the publish times end today.
python3 sample/make_sample.py run --mdbwrite build/tools/mdbwrite

python3 scripts/demo_server.py --port "$port" --root run/www &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT

# The server binds before it serves, so an answer on the port is ours unless it has exited.
for _ in $(seq 50); do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "run-demo: the demo server could not start; is port $port on 127.0.0.1 taken?" >&2
        exit 1
    fi
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then
        break
    fi
    sleep 0.1
done

if [ "$(id -u)" -eq 0 ]; then
    # Chromium refuses its sandbox as root.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
launch=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: no DISPLAY; running qunma headless under xvfb-run" >&2
    launch=(xvfb-run -a)
fi

cd run
"${launch[@]}" "$root/build/app/qunma" "$@"
