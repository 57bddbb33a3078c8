#!/usr/bin/env python3
"""Loopback launcher server for the tests and the demo.

Serves a folder over HTTP on 127.0.0.1 (and, with --https, over HTTPS with a
certificate made for this run, which the launcher does not trust). Prints one
line per listener on standard output, "http <port>" and "https <port>", then
serves until standard input closes (or, with --forever, until killed).

Fault routes, for what a real server or network may do:
  /_fault/404                     404 with an HTML body
  /_fault/nolength/<path>         the file at <path>, without Content-Length
  /_fault/slow/<ms>/<path>        the file at <path> in 64 KiB pieces, <ms> apart
  /_fault/cut/<bytes>/<path>      announces the whole file, closes after <bytes>
  /_fault/stall/<bytes>/<path>    sends <bytes>, then holds the connection open
  /_fault/redirect/<path>         302 to /<path>, with an empty body
  /_fault/plain/<path>            the file, as a server without HTTP caching or Range
                                  support sends it: no validators, always 200
  /_fault/status/<code>[/...]     status <code> with a small HTML error page
  /_fault/endless/<path>          200 without Content-Length, the file over and over,
                                  until the client goes away
  /_fault/cuts/<n>/<bytes>/<path> the file as a plain path serves it, but each of the
                                  first <n> requests of this URL is cut after <bytes>
                                  bytes of its body
  /_fault/fails/<n>/<status>/<path>  <status> for the first <n> requests of this URL,
                                  then the file as a plain path serves it
  /_fault/replaced/<bytes>/<path> the first request gets <path>.before, cut after
                                  <bytes>; later ones get <path>, another file with
                                  another ETag: a file replaced between two attempts
  /_fault/overlong/<extra>/<path> announces the file's length, sends <extra> bytes more
  /_fault/drip/<bytes>/<ms>/<path>  the file as a plain path serves it, <bytes> every <ms>
Plain files carry an ETag and a Last-Modified; If-None-Match and
If-Modified-Since get 304 for a current copy, and a single Range (with
If-Range) gets 206, or 416 when it starts past the end.
Every request is logged as one line on standard error, "GET <path>" with its
status and its Range and If-Range headers; every body as "sent <bytes> <path>".
"""

import argparse
import email.utils
import http.server
import os
import shutil
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

CHUNK = 64 * 1024


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    # Headers and body go out in separate writes: without this, a client that
    # keeps the connection waits for a delayed acknowledgement (40 ms) each time.
    disable_nagle_algorithm = True
    # Requests seen per URL, for the routes that answer the first few differently.
    seen = {}
    seen_lock = threading.Lock()

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=self.root, **kwargs)

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def log_request(self, code="-", size="-"):
        extra = ""
        for name in ("Range", "If-Range"):
            value = self.headers.get(name) if self.headers else None
            if value is not None:
                extra += ' %s="%s"' % (name.lower(), value)
        self.log_message('"%s" %s %s%s', self.requestline, str(code), str(size), extra)

    def _count(self):
        """How many requests of this URL came before this one."""
        with self.seen_lock:
            count = self.seen.get(self.path, 0)
            self.seen[self.path] = count + 1
        return count

    def _sent(self, count):
        sys.stderr.write("sent %d %s\n" % (count, self.path))

    def _file(self, rel):
        path = os.path.realpath(os.path.join(self.root, urllib.parse.unquote(rel)))
        root = os.path.realpath(self.root)
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        return path

    def _send_missing(self):
        self._send_error_page(404, "Not Found")

    def _send_error_page(self, code, phrase=None):
        phrase = phrase or self.responses.get(code, ("Error",))[0]
        body = ("<html><body><h1>%d %s</h1></body></html>" % (code, phrase)).encode()
        self.send_response(code, phrase)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _headers(self, length=None, close=False):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def _stream(self, path, limit=None, pause=0.0):
        sent = 0
        with open(path, "rb") as f:
            while limit is None or sent < limit:
                want = CHUNK if limit is None else min(CHUNK, limit - sent)
                data = f.read(want)
                if not data:
                    break
                self.wfile.write(data)
                self.wfile.flush()
                sent += len(data)
                if pause:
                    time.sleep(pause)
        return sent

    @staticmethod
    def _etag(stat):
        return '"%x-%x"' % (stat.st_mtime_ns, stat.st_size)

    def _not_modified(self, stat):
        """True when the request's validators name the file as it is now."""
        match = self.headers.get("If-None-Match")
        if match is not None:
            tags = [t.strip() for t in match.split(",")]
            return "*" in tags or self._etag(stat) in tags
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            when = email.utils.parsedate_to_datetime(since).timestamp()
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        return int(stat.st_mtime) <= when

    def _range(self, stat):
        """The (first, last) byte a single Range asks for, None for the whole
        file, or "unsatisfiable"."""
        header = self.headers.get("Range")
        if header is None or not header.startswith("bytes=") or "," in header:
            return None
        condition = self.headers.get("If-Range")
        if condition is not None:
            condition = condition.strip()
            if condition.startswith('"') or condition.startswith("W/"):
                if condition != self._etag(stat):
                    return None
            else:
                try:
                    when = email.utils.parsedate_to_datetime(condition).timestamp()
                except (TypeError, ValueError, IndexError, OverflowError):
                    return None
                if int(stat.st_mtime) != int(when):
                    return None
        first, _, last = header[len("bytes="):].strip().partition("-")
        size = stat.st_size
        try:
            if first == "":
                count = int(last)
                if count <= 0:
                    return "unsatisfiable"
                return (max(0, size - count), size - 1)
            start = int(first)
            end = int(last) if last else size - 1
        except ValueError:
            return None
        if start >= size or end < start:
            return "unsatisfiable"
        return (start, min(end, size - 1))

    def _serve_file(self, path, http_semantics=True, head=False, limit=None, piece=CHUNK,
                    pause=0.0):
        """Serves the file as nginx does; `limit` cuts the body after that many
        bytes and closes the connection; `piece` and `pause` drip it."""
        stat = os.stat(path)
        if http_semantics and self._not_modified(stat):
            self.send_response(304)
            self.send_header("ETag", self._etag(stat))
            self.end_headers()
            return
        wanted = self._range(stat) if http_semantics else None
        if wanted == "unsatisfiable":
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % stat.st_size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        first, last = wanted if wanted else (0, stat.st_size - 1)
        self.send_response(206 if wanted else 200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(last - first + 1))
        if limit is not None:
            self.send_header("Connection", "close")
            self.close_connection = True
        if http_semantics:
            self.send_header("ETag", self._etag(stat))
            self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
            self.send_header("Accept-Ranges", "bytes")
        if wanted:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, stat.st_size))
        self.end_headers()
        if head:
            return
        left = last - first + 1
        if limit is not None:
            left = min(left, limit)
        sent = 0
        with open(path, "rb") as f:
            f.seek(first)
            while left > 0:
                data = f.read(min(piece, left))
                if not data:
                    break
                self.wfile.write(data)
                sent += len(data)
                left -= len(data)
                if pause and left > 0:
                    self.wfile.flush()
                    time.sleep(pause)
        self._sent(sent)

    def _faulty(self, segments):
        """The routes that answer the first few requests of a URL differently,
        drip or overrun; False when the route is none of them."""
        counts = {"cuts": 2, "fails": 2, "replaced": 1, "drip": 2, "overlong": 1}
        kind = segments[2] if len(segments) > 2 else ""
        if kind not in counts:
            return False
        n = counts[kind]
        try:
            numbers = [int(x) for x in segments[3:3 + n]]
        except ValueError:
            numbers = []
        path = self._file("/".join(segments[3 + n:]))
        if len(numbers) != n or not path:
            return self._send_missing()
        if kind == "cuts":
            return self._serve_file(path, limit=numbers[1] if self._count() < numbers[0] else None)
        if kind == "fails":
            if self._count() >= numbers[0]:
                return self._serve_file(path)
            body = b"<html><body>Busy</body></html>"
            self.send_response(numbers[1])
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return None
        if kind == "replaced":
            before = self._file("/".join(segments[3 + n:]) + ".before")
            if self._count() == 0 and before:
                return self._serve_file(before, limit=numbers[0])
            return self._serve_file(path)
        if kind == "drip":
            return self._serve_file(path, piece=max(1, numbers[0]), pause=numbers[1] / 1000.0)
        # overlong
        self._headers(os.path.getsize(path), close=True)
        sent = self._stream(path)
        self.wfile.write(b"\x00" * numbers[0])
        self._sent(sent + numbers[0])
        return None

    def do_HEAD(self):
        url = urllib.parse.urlsplit(self.path)
        path = self._file(url.path.lstrip("/"))
        if not path:
            return self._send_missing()
        return self._serve_file(path, head=True)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/", 4)
        if url.path.startswith("/_fault/") and self._faulty(url.path.split("/")) is not False:
            return
        if not url.path.startswith("/_fault/"):
            path = self._file(url.path.lstrip("/"))
            if path:
                return self._serve_file(path)
            return super().do_GET()
        kind = parts[2] if len(parts) > 2 else ""
        if kind == "plain":
            path = self._file(url.path.split("/", 3)[3] if len(parts) > 3 else "")
            if not path:
                return self._send_missing()
            return self._serve_file(path, http_semantics=False)
        if kind == "404":
            return self._send_missing()
        if kind == "status" and len(parts) > 3 and parts[3].isdigit():
            return self._send_error_page(int(parts[3]))
        if kind == "endless":
            path = self._file(url.path.split("/", 3)[3] if len(parts) > 3 else "")
            if not path:
                return self._send_missing()
            self._headers(close=True)
            with open(path, "rb") as f:
                data = f.read() or b"\0"
            try:
                while True:
                    self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if kind == "redirect":
            target = "/" + url.path.split("/", 3)[3] if len(parts) > 3 else "/"
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "nolength":
            path = self._file(url.path.split("/", 3)[3] if len(parts) > 3 else "")
            if not path:
                return self._send_missing()
            self._headers(close=True)
            self._stream(path)
            return
        if kind in ("slow", "cut", "stall") and len(parts) > 4:
            path = self._file(parts[4])
            if not path:
                return self._send_missing()
            number = int(parts[3])
            size = os.path.getsize(path)
            if kind == "slow":
                self._headers(size)
                self._stream(path, pause=number / 1000.0)
            elif kind == "cut":
                self._headers(size, close=True)
                self._stream(path, limit=min(number, size))
            else:
                self._headers(size)
                self._stream(path, limit=min(number, size))
                # Hold the connection until the client gives up or we are stopped.
                for _ in range(600):
                    time.sleep(0.5)
            return
        return self._send_missing()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # A panel of many servers opens one connection per logo at once.
    request_queue_size = 128


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
         "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--https", action="store_true")
    parser.add_argument("--forever", action="store_true",
                        help="serve until killed, not until standard input closes")
    args = parser.parse_args()
    Handler.root = os.path.abspath(args.root)

    servers = [("http", Server(("127.0.0.1", args.port), Handler))]
    certdir = None
    if args.https:
        certdir = tempfile.mkdtemp()
        cert, key = make_certificate(certdir)
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        servers.append(("https", secure))
    for scheme, server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print("%s %d" % (scheme, server.server_address[1]), flush=True)
    try:
        # Stop when the parent goes away, so a crashed test leaves no server behind.
        if args.forever:
            threading.Event().wait()
        else:
            sys.stdin.read()
    except KeyboardInterrupt:
        pass
    finally:
        if certdir:
            shutil.rmtree(certdir, ignore_errors=True)


if __name__ == "__main__":
    main()
