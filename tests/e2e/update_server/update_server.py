#!/usr/bin/env python3
"""The update service for the tests: a real HTTP server on 127.0.0.1 only.

Each scenario lives under its own folder, so that a test picks it by the
service address it writes into the address file:

  /<scenario>/getver.php       the scripted version answer
  /<scenario>/qav/...          the release, served as the scenario says

Scenarios: newer (curver=4.4.14, the 4.4.14 release), same (4.4.13), setup
(a full install package), slow (the release throttled, so that progress
shows and an abort lands mid-transfer), cut (the transfer stops halfway),
missing (the release is a 404), html (an HTML page in place of the program),
nolength (no Content-Length), odd (a blank in url=), other (another
program), big (an answer of megabytes), hang (no answer for 40 s); /getver.php at the root names a
release on another host.

Usage: update_server.py --release FILE --other FILE --port-file FILE --pid-file FILE
Writes the port it listens on into --port-file once it serves.
"""
import argparse
import os
import socketserver
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ANSWERS = {
    "newer": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "same": "CURVER=4.4.13\r\nURL=files/qav/qav_new.exe",
    "setup": "curver=4.4.14<br>url=files/qav/qav_setup.exe",
    "slow": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "cut": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "missing": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "html": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "nolength": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "other": "curver=4.4.14<br>url=files/qav/qav_new.exe",
    "odd": "curver=4.4.14<br>url=files/qav/qav new.exe",
    "older": "curver=4.3.99<br>url=files/qav/qav_new.exe",
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    release = b""
    other = b""

    def log_message(self, *args):
        pass

    def send_body(self, body, content_type="application/octet-stream", length=True):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        parts = path.strip("/").split("/")
        scenario = parts[0] if parts else ""
        with open(self.server.log_file, "a") as log:
            log.write(self.path + "\n")
        if len(parts) == 2 and parts[1] == "getver.php":
            if scenario == "hang":
                # Accepts and never answers within the client's patience.
                time.sleep(40)
                return
            if scenario == "big":
                body = b"x" * (8 << 20)
            elif scenario in ANSWERS:
                body = ANSWERS[scenario].encode()
            else:
                self.send_error(404)
                return
            self.send_body(body, "text/html")
            return
        if len(parts) == 1 and parts[0] == "getver.php":
            # A service address without its closing "/": the url= below would
            # lead to another host if it were simply appended.
            self.send_body(b"curver=4.4.14<br>url=@evil.invalid/x.exe", "text/html")
            return
        # The client keeps the release path from "qav/qav" on.
        if len(parts) != 3 or parts[1] != "qav":
            self.send_error(404)
            return
        data = self.other if scenario == "other" else self.release
        if scenario == "missing":
            self.send_error(404)
        elif scenario == "html":
            self.send_body(b"<html><body>Not here</body></html>", "text/html")
        elif scenario == "nolength":
            self.send_body(data, length=False)
        elif scenario == "cut":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif scenario == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = max(1, len(data) // 100)
            try:
                for i in range(0, len(data), step):
                    self.wfile.write(data[i : i + step])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.send_body(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--release", required=True)
    ap.add_argument("--other", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log-file", required=True)
    args = ap.parse_args()
    with open(args.release, "rb") as f:
        Handler.release = f.read()
    with open(args.other, "rb") as f:
        Handler.other = f.read()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_file = args.log_file
    open(args.log_file, "w").close()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
