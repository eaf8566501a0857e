"""An HTTP/1.1 server for the client tests, on 127.0.0.1 and the port given as last argument.
With a certificate file and its key file before the port, it speaks HTTPS; with "tls1.1" after
them, TLS 1.0 and 1.1 only, as an outdated server would.

Every answer keeps the connection open, so a client that reads to the close hangs. The paths:
/length (Content-Length), /chunked (several chunks), /bad-chunk (a malformed chunk size),
/error (a 500) and /silent (never answered).
"""
import ssl
import sys
import time
import warnings
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LENGTH_BODY = b"kept\x00alive\r\n\x00"
CHUNKS = [b"hello", b" world", b"\r\n0\r\n", b"\x00" * 3, b"x" * 5000]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "keep-alive")
        self.end_headers()
        self.wfile.write(body)

    def chunked(self, coded):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "keep-alive")
        self.end_headers()
        self.wfile.write(coded)

    def do_GET(self):
        if self.path == "/length":
            self.answer(200, LENGTH_BODY)
        elif self.path == "/chunked":
            self.chunked(b"".join(b"%x;name=value\r\n%s\r\n" % (len(c), c) for c in CHUNKS) +
                         b"0\r\nTrailer: end\r\n\r\n")
        elif self.path == "/bad-chunk":
            self.chunked(b"5\r\nhello\r\n6x\r\n world\r\n0\r\n\r\n")
        elif self.path == "/error":
            self.answer(500, b"broken")
        elif self.path == "/silent":
            time.sleep(600)
        else:
            self.answer(404, b"no such path")
        self.wfile.flush()


def main():
    warnings.simplefilter("ignore", DeprecationWarning)
    server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[-1])), Handler)
    server.daemon_threads = True
    if len(sys.argv) >= 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        if sys.argv[3] == "tls1.1":
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
