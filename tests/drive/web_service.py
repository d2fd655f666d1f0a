#!/usr/bin/python3
"""A stand-in for the MusicBrainz web service and the Cover Art Archive on
127.0.0.1, for the title tests, which never reach the internet.

Usage: web_service.py FOLDER. It answers from files the test writes into
FOLDER, read at each request so the test can add answers while it runs:
  discid/ID.json      the body for /ws/2/discid/ID
  discid/ID.status    its HTTP status (200 when missing)
  discid/ID.delay     seconds to wait before answering (a slow server)
  release/MBID        the picture for /release/MBID/front-500, sent through a
                      redirect as the Cover Art Archive does
No answer file: 404 with MusicBrainz's "Not Found" body. Each request's path
and User-Agent are appended to FOLDER/requests.log; the port is written to
FOLDER/port once the server listens.
"""
import http.server
import os
import sys
import time

folder = sys.argv[1]


def read(path, default=None):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return default


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, kind="application/json", headers=()):
        try:
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up (its timeout)

    def do_GET(self):
        path = self.path.split("?")[0]
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write("%s %s\n" % (self.path, self.headers.get("User-Agent", "")))
        parts = path.strip("/").split("/")
        if parts[:3] == ["ws", "2", "discid"] and len(parts) == 4:
            base = os.path.join(folder, "discid", os.path.basename(parts[3]))
            delay = read(base + ".delay")
            if delay:
                time.sleep(float(delay))
            body = read(base + ".json")
            status = int(read(base + ".status", b"200"))
            if body is None:
                self.answer(404, b'{"error": "Not Found", "help": "For usage, please see: https://musicbrainz.org/development/mmd"}')
            else:
                self.answer(status, body)
        elif parts[:1] == ["release"] and len(parts) == 3 and parts[2] == "front-500":
            self.answer(307, b"", "text/plain", [("Location", "/images/" + os.path.basename(parts[1]))])
        elif parts[:1] == ["images"] and len(parts) == 2:
            body = read(os.path.join(folder, "release", os.path.basename(parts[1])))
            if body is None:
                self.answer(404, b"not found", "text/plain")
            else:
                self.answer(200, body, "image/png")
        else:
            self.answer(400, b'{"error": "bad request"}')


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
