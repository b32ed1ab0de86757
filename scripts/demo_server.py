#!/usr/bin/env python3
"""Serves the demo web folder (QR images, announcement page) on 127.0.0.1 only.

Query strings are ignored, so gallery addresses with a size query load the plain file.
"""

import argparse
import functools
import http.server
import sys
from pathlib import Path


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--root", type=Path, default=Path.cwd())
    args = parser.parse_args(argv)

    if not args.root.is_dir():
        sys.exit(f"demo_server: no folder {args.root}")
    handler = functools.partial(QuietHandler, directory=str(args.root))
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        sys.exit(f"demo_server: cannot listen on 127.0.0.1:{args.port}: {error.strerror}")
    with server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
