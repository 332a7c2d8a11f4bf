#!/usr/bin/env python3
"""Serves test packages on 127.0.0.1 the way the customer's web server does.

    package_server.py ROOT PORT_FILE [LOG_FILE]

A GET of /vqi/download/downloadAgent.htm?file=X answers ROOT/X; any other path answers the
file under ROOT; a path under /html/ answers an HTML page with status 200 (a portal's error
page); everything else is a 404 with an HTML body. The chosen port is written to PORT_FILE,
and every request line to LOG_FILE.
"""
import http.server
import os
import sys
import urllib.parse

ROOT = os.path.realpath(sys.argv[1])
PORT_FILE = sys.argv[2]
LOG_FILE = sys.argv[3] if len(sys.argv) > 3 else None
PAGE = b"<html><head><title>Error</title></head><body><h1>Service unavailable</h1></body></html>\n"


class Handler(http.server.BaseHTTPRequestHandler):
    def _send(self, code, body, ctype):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/html/"):
            return self._send(200, PAGE, "text/html")
        rel = url.path.lstrip("/")
        if url.path == "/vqi/download/downloadAgent.htm":
            rel = urllib.parse.parse_qs(url.query).get("file", [""])[0]
        path = os.path.realpath(os.path.join(ROOT, rel))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            return self._send(404, b"<html><body>404 Not Found</body></html>\n", "text/html")
        with open(path, "rb") as f:
            self._send(200, f.read(), "application/octet-stream")

    do_HEAD = do_GET

    def log_message(self, fmt, *args):
        if LOG_FILE:  # also called for requests that never parsed (a TLS hello)
            with open(LOG_FILE, "a") as f:
                f.write("%s %s\n" % (getattr(self, "command", "-"), getattr(self, "path", "-")))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(PORT_FILE + ".tmp", PORT_FILE)
server.serve_forever()
