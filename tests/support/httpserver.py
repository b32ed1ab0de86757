#!/usr/bin/env python3
"""Loopback HTTP server for the tests that fetch over the network.

Usage: httpserver.py <folder>. Listens on 127.0.0.1 on a free port, prints the port on the
first line of stdout, and serves:
  /files/<name>            the file <folder>/<name> (<name> percent-decoded as UTF-8)
  /unsized/<name>          the same without a Content-Length, ended by closing the connection
  /status/<code>           that status with a short body
  /redirect/<n>/<name>     n redirects (n >= 1), the last to /files/<name>
  /loop                    a redirect to itself
  /to-file                 a redirect to a file:// address
  /stall                   a 200 header and part of the body, then silence
  /silent                  no answer at all
  /endless                 a body without a Content-Length that never ends (until SILENCE_S)
  /oversized               a 200 header declaring 10 GB, then silence
  /trickle                 a 200 header, then 2 bytes every quarter second (until SILENCE_S)
  /<name>                  any other name: the file <folder>/<name>, typed by its extension, as
                           a web server serves an image to a browser
Exits when its stdin closes (the test process is gone) or after a while at the latest, so a
crashed test leaves nothing running.
"""

import http.server
import mimetypes
import os
import sys
import threading
import time
import urllib.parse

LIFETIME_S = 300
SILENCE_S = 60
CHUNK = b"\xff\x00" * 32768


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_bytes(self, code, body, content_length=None, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if content_length is None else content_length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def read_file(self, name):
        try:
            with open(os.path.join(self.server.folder, urllib.parse.unquote(name)), "rb") as f:
                return f.read()
        except OSError:
            return None

    def stream(self, chunk, interval_s):
        # Until the client hangs up or SILENCE_S has passed.
        deadline = time.monotonic() + SILENCE_S
        try:
            while time.monotonic() < deadline:
                self.wfile.write(chunk)
                self.wfile.flush()
                time.sleep(interval_s)
        except OSError:
            pass

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        # The query part never picks a file: "a.png?h=500&amp;w=260" is a.png.
        parts = self.path.split("?", 1)[0].split("/")[1:]
        if parts[0] in ("files", "unsized") and len(parts) == 2:
            body = self.read_file(parts[1])
            if body is None:
                self.send_bytes(404, b"not found")
            elif parts[0] == "files":
                self.send_bytes(200, body)
            else:
                # HTTP/1.0 without a length: the body ends where the connection does.
                self.send_response(200)
                self.end_headers()
                self.wfile.write(body)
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
        elif parts[0] == "endless":
            self.send_response(200)
            self.end_headers()
            self.stream(CHUNK, 0)
        elif parts[0] == "oversized":
            self.send_response(200)
            self.send_header("Content-Length", str(10 * 1024**3))
            self.end_headers()
            self.wfile.flush()
            time.sleep(SILENCE_S)
        elif parts[0] == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.stream(b"ab", 0.25)
        elif len(parts) == 1 and parts[0]:
            body = self.read_file(parts[0])
            if body is None:
                self.send_bytes(404, b"not found")
            else:
                guessed = mimetypes.guess_type(parts[0])[0] or "application/octet-stream"
                self.send_bytes(200, body, content_type=guessed)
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
