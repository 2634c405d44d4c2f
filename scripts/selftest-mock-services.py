#!/usr/bin/env python3
"""Stand-ins for the outside services the self-test probes, on 127.0.0.1 only.

Each service lives under its own first path segment, so the HBT_ENDPOINT_... settings can point
at one server:
  /google/...     the sign-in page: 302 back to this host
  /microsoft/...  the sign-in page: 200 with a page that names no error code
  /kestrune/...   login.php refuses every password ({"Result": "1"})
  /checkin        200 with a short answer
  /download       302 to an https installer address
Prints the port it listens on as its first line, then serves until killed.
"""
import http.server
import json
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def _answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        host = "127.0.0.1:%d" % self.server.server_address[1]
        service = self.path.lstrip("/").split("/", 1)[0].split("?", 1)[0]
        if service == "google":
            self._answer(302, b"", [("Location", "http://%s/google/consent?state=selftest" % host)])
        elif service == "microsoft":
            self._answer(200, b"<html><body>Sign in</body></html>", [("Content-Type", "text/html")])
        elif service == "checkin":
            self._answer(200, b'{"build":1001,"smessage":"","umessage":""}', [("Content-Type", "application/json")])
        elif service == "download":
            self._answer(302, b"", [("Location", "https://%s/files/installer.tar.gz" % host)])
        else:
            self._answer(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        if self.path.startswith("/kestrune/") and self.path.endswith("login.php"):
            body = json.dumps({"Result": "1", "Message": "wrong password"}).encode()
            self._answer(200, body, [("Content-Type", "application/json")])
        else:
            self._answer(404)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
