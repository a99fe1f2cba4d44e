#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the tool's download tests.

Usage: test_http_server.py PAGES_DIR
Prints the port it listens on, then serves until it is killed:
  /ok/NAME          the file NAME of PAGES_DIR
  /slow/...         headers, then a byte every half second for 10 seconds
  /big/...          64 KiB of HTML without a Content-Length
  /bigcl/...        64 KiB of HTML with its Content-Length
  /missing/...      404
  /loop/...         a redirect to itself
  /file/...         a redirect to file:///etc/passwd
  /reset/...        the connection reset without an answer
"""
import os
import socket
import struct
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGES = sys.argv[1]
BIG = b"<html><body>" + b"<p>filler</p>" * 5000 + b"</body></html>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        case, _, name = self.path.split("?")[0].lstrip("/").partition("/")
        try:
            if case == "ok":
                path = os.path.join(PAGES, os.path.basename(name))
                if not os.path.isfile(path):
                    return self.send(404, b"no such page")
                with open(path, "rb") as f:
                    body = f.read()
                return self.send(200, body, [("Content-Type", "text/html"), ("Content-Length", str(len(body)))])
            if case == "slow":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                for _ in range(20):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.5)
                return None
            if case == "big":
                return self.send(200, BIG, [("Content-Type", "text/html")])
            if case == "bigcl":
                return self.send(200, BIG, [("Content-Type", "text/html"), ("Content-Length", str(len(BIG)))])
            if case == "missing":
                return self.send(404, b"no such page")
            if case == "loop":
                return self.send(302, headers=[("Location", self.path)])
            if case == "file":
                return self.send(302, headers=[("Location", "file:///etc/passwd")])
            if case == "reset":
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
                self.close_connection = True
                return None
            return self.send(404, b"unknown case")
        except (BrokenPipeError, ConnectionResetError, OSError):
            return None


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
