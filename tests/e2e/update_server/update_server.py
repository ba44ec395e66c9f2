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
nolength (no Content-Length, the end only the connection's close), chunked
(a chunked body, ended properly), chunkcut (a chunked body cut short), odd (a
blank in url=), other (another program), big (an answer of megabytes), hang
(no answer for 40 s), redirect (the release answers 302 to the same path on
the server's second port); /getver.php at the root names a release on another
host. Every release is signed with the test key (sig= in the answer), except
in unsigned, otherkey (signed by another key), tampered (one byte changed
after signing), wrongfile (a valid signature of another file), setupotherkey
(an install package signed by another key) and setupfolder (url= names a
folder "setup.exe" and a Desktop file name, served as a document).

Usage: update_server.py --release FILE --other FILE --key PEM --sign TOOL
                        --port-file FILE --log-file FILE
Writes the ports it listens on into --port-file (the second after a blank)
once it serves, and beside it the signatures (hex) of the release and of the
other program into release.sig and other.sig.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

NEW = "curver=4.4.14<br>url=files/qav/qav_new.exe"
ANSWERS = {
    "newer": NEW,
    "same": "CURVER=4.4.13\r\nURL=files/qav/qav_new.exe",
    "setup": "curver=4.4.14<br>url=files/qav/qav_setup.exe",
    "setupotherkey": "curver=4.4.14<br>url=files/qav/qav_setup.exe",
    "setupfolder": "curver=4.4.14<br>url=files/qav/qav/setup.exe/Report.docx",
    "odd": "curver=4.4.14<br>url=files/qav/qav new.exe",
    "older": "curver=4.3.99<br>url=files/qav/qav_new.exe",
}
for name in ("slow", "cut", "missing", "html", "nolength", "chunked", "chunkcut", "other",
             "redirect", "unsigned", "otherkey", "tampered", "wrongfile"):
    ANSWERS[name] = NEW


def sign(tool, key, data):
    """The publisher's tool over the bytes: its "sig=<hex>" line."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        out = subprocess.run([tool, "sign", key, f.name], check=True, capture_output=True,
                             text=True)
    return out.stdout.strip()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    release = b""
    other = b""
    sigs = {}  # scenario -> its sig= line ("" none)
    second_port = 0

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
                body = ANSWERS[scenario]
                sig = self.sigs.get(scenario, self.sigs["release"])
                if sig:
                    body += "<br>" + sig
                body = body.encode()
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
        # The client keeps the release path from "qav/qav" on (or, for a
        # program renamed, appends the whole path).
        if scenario == "setupfolder" and path.endswith("/Report.docx"):
            self.send_body(b"PK\x03\x04 a document, not a program")
            return
        if len(parts) < 3 or parts[-2] != "qav":
            self.send_error(404)
            return
        data = self.other if scenario == "other" else self.release
        if scenario == "tampered":
            data = bytearray(data)
            data[len(data) // 2] ^= 1
            data = bytes(data)
        if scenario == "missing":
            self.send_error(404)
        elif scenario == "redirect" and self.server.server_port != self.second_port:
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d%s" % (self.second_port, self.path))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif scenario in ("chunked", "chunkcut"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = 64 * 1024
            end = len(data) if scenario == "chunked" else len(data) // 2
            for i in range(0, end, step):
                piece = data[i : min(i + step, end)]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            if scenario == "chunked":
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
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
    ap.add_argument("--key", required=True)
    ap.add_argument("--sign", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log-file", required=True)
    args = ap.parse_args()
    with open(args.release, "rb") as f:
        Handler.release = f.read()
    with open(args.other, "rb") as f:
        Handler.other = f.read()
    folder = os.path.dirname(os.path.abspath(args.port_file))
    other_key = os.path.join(folder, "other_key.pem")
    if not os.path.exists(other_key):
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout",
                        "-out", other_key], check=True, capture_output=True)
    right = sign(args.sign, args.key, Handler.release)
    by_other_key = sign(args.sign, other_key, Handler.release)
    Handler.sigs = {
        "release": right,
        "other": sign(args.sign, args.key, Handler.other),
        "unsigned": "",
        "otherkey": by_other_key,
        "setupotherkey": by_other_key,
        "setupfolder": "",
        "wrongfile": sign(args.sign, args.key, Handler.other),
    }
    for name, line in (("release.sig", right), ("other.sig", Handler.sigs["other"])):
        with open(os.path.join(folder, name), "w") as f:
            f.write(line[len("sig="):])

    servers = [ThreadingHTTPServer(("127.0.0.1", 0), Handler) for _ in range(2)]
    Handler.second_port = servers[1].server_address[1]
    for server in servers:
        server.daemon_threads = True
        server.log_file = args.log_file
    open(args.log_file, "w").close()
    threading.Thread(target=servers[1].serve_forever, daemon=True).start()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(servers[0].server_address[1]))
    os.replace(tmp, args.port_file)
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
