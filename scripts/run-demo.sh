#!/usr/bin/env bash
# Installs, builds, makes fresh demo data in run/ and starts qunma there with the demo server
# behind it. Arguments are passed to qunma.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
port=8765
cd "$root"

# Both quick when nothing is missing or changed: apt-get and the configure step are skipped.
scripts/install-deps.sh
BUILD_TARGETS="qunma mdbwrite" scripts/build.sh

# Regenerated every run so that the publish times end now.
python3 sample/make_sample.py run --mdbwrite "$build/tools/mdbwrite"

port_taken() {
    echo "run-demo: port $port on 127.0.0.1 is taken; stop whatever listens there and retry" >&2
    exit 1
}
# Checked first: a foreign listener would otherwise answer the readiness probe below.
python3 -c "
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $port))" 2>/dev/null || port_taken

python3 scripts/demo_server.py --port "$port" --root run/www &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT

until python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; do
    kill -0 "$server" 2>/dev/null || port_taken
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
"${launch[@]}" "$build/app/qunma" "$@"
