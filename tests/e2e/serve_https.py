#!/usr/bin/env python3
"""Serves a folder over https on 127.0.0.1 and logs every request, one line each.

    serve_https.py --root DIR --port PORT --cert CERT --key KEY [--log FILE]

Each request is written to the log (default: standard error) as "METHOD PATH" before it is
answered, so tests can see exactly what the web view asked for. Besides the folder's files it
answers:
  /redirect?to=URL       302 to URL (server redirects)
  /attachment/NAME       a small text file with Content-Disposition: attachment
  /log?...               204, for pages that report what they observed (the log has the query)
  /slow?delay=SECONDS    slow.html, once SECONDS have passed (a server slow to answer)
  /held-open?to=URL      to a document request: a page that embeds a frame of its own address,
                         held open (its last bytes come 10 s later); to the frame's request
                         (Sec-Fetch-Dest: iframe): 302 to URL
and sends the files whose name starts with "cacheable" as fresh for an hour and immutable, which
WebKit takes from its cache on a plain reload without asking the server.
"""
import argparse
import http.server
import ssl
import sys
import os
import threading
import time
import urllib.parse


# A page whose frame loads the page's own address; see /held-open above. Its report comes before
# the page has finished loading.
HELD_OPEN_PAGE = """<!DOCTYPE html>
<html data-page="held-open"><head><meta charset="utf-8"><title>Held open</title>
<script src="/report.js"></script></head><body>
<button class="t" id="alive" style="position: absolute; left: 40px; top: 640px">alive?</button>
<iframe src="SELF" style="position: absolute; left: 40px; top: 40px; width: 400px; height: 200px">
</iframe>
<script>
  report('loaded', { layout: layout() });
  document.getElementById('alive').addEventListener('click', () => report('alive'));
</script>
""" + " " * 4096  # past any buffering between the server and the page's parser


def make_handler(root, log, lock):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, *args):
            pass  # the request log below replaces the default access log

        def end_headers(self):
            if urllib.parse.urlsplit(self.path).path.startswith("/cacheable"):
                self.send_header("Cache-Control", "max-age=3600, immutable")
            super().end_headers()

        def note(self):
            with lock:
                log.write(f"{self.command} {self.path}\n")
                log.flush()

        def do_GET(self):
            self.note()
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            if url.path == "/redirect" and "to" in query:
                self.send_response(302)
                self.send_header("Location", query["to"][0])
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif url.path == "/held-open" and "to" in query:
                if self.headers.get("Sec-Fetch-Dest") == "iframe":
                    self.send_response(302)
                    self.send_header("Location", query["to"][0])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(HELD_OPEN_PAGE.replace("SELF", self.path).encode())
                self.wfile.flush()
                time.sleep(10)
                self.wfile.write(b"</body></html>\n")
                self.close_connection = True
            elif url.path.startswith("/attachment/"):
                name = url.path.rsplit("/", 1)[1] or "file.txt"
                body = b"attachment body\n"
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif url.path == "/log":
                self.send_response(204)
                self.end_headers()
            elif url.path == "/slow":
                time.sleep(float(query.get("delay", ["0"])[0]))
                with open(os.path.join(root, "slow.html"), "rb") as page:
                    body = page.read()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)
            else:
                super().do_GET()

        def do_POST(self):
            self.note()
            self.send_response(204)
            self.end_headers()

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()

    log = open(args.log, "a", buffering=1) if args.log else sys.stderr
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    handler = make_handler(args.root, log, threading.Lock())
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"serving {args.root} on https://127.0.0.1:{args.port}/", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
