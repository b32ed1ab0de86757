#!/usr/bin/env python3
"""Loopback HTTP server for the download tests.

Usage: httpserver.py <folder>. Listens on 127.0.0.1 on a free port, prints the port on the
first line of stdout, and serves:
  /files/<name>            the file <folder>/<name>
  /status/<code>           that status with a short body
  /redirect/<n>/<name>     n redirects (n >= 1), the last to /files/<name>
  /loop                    a redirect to itself
  /to-file                 a redirect to a file:// address
  /stall                   a 200 header and part of the body, then silence
  /silent                  no answer at all
Exits when its stdin closes (the test process is gone) or after a while at the latest, so a
crashed test leaves nothing running.
"""

import http.server
import os
import sys
import threading
import time

LIFETIME_S = 300
SILENCE_S = 60


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_bytes(self, code, body, content_length=None):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if content_length is None else content_length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        parts = self.path.split("/")[1:]
        if parts[0] == "files" and len(parts) == 2:
            try:
                with open(os.path.join(self.server.folder, parts[1]), "rb") as f:
                    self.send_bytes(200, f.read())
            except OSError:
                self.send_bytes(404, b"not found")
        elif parts[0] == "status" and len(parts) == 2:
            self.send_bytes(int(parts[1]), b"error page body")
        elif parts[0] == "redirect" and len(parts) == 3:
            left = int(parts[1])
            self.redirect(f"/redirect/{left - 1}/{parts[2]}" if left > 1 else f"/files/{parts[2]}")
        elif parts[0] == "loop":
            self.redirect("/loop")
        elif parts[0] == "to-file":
            self.redirect("file:///etc/hostname")
        elif parts[0] == "stall":
            # One byte only: libcurl averages speed over a few seconds, so more would delay the stall.
            self.send_bytes(200, b"0", content_length=100000)
            time.sleep(SILENCE_S)
        elif parts[0] == "silent":
            time.sleep(SILENCE_S)
        else:
            self.send_bytes(404, b"no such route")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = sys.argv[1]
    threading.Thread(target=lambda: (sys.stdin.buffer.read(), os._exit(0)), daemon=True).start()
    threading.Timer(LIFETIME_S, lambda: os._exit(0)).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
