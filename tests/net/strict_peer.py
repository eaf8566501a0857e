"""A strict HTTP/1.x server on 127.0.0.1 and the port given as its argument, for the client tests.

It takes a request only as HTTP has it: every line ending in CR LF (a bare line feed is refused),
a request line of a method, a target and HTTP/1.0 or HTTP/1.1, header fields of a token, a colon
and a value, a Host field, and a body of exactly its Content-Length. A request that is not so is
answered 400 saying why; one that is, 200 with "strict ok <method> <target> <body>".
"""
import re
import socketserver
import sys

REQUEST_LINE = re.compile(rb"^[A-Z]+ [^ \x00-\x1f]+ HTTP/1\.[01]$")
FIELD = re.compile(rb"^[!#$%&'*+.^_`|~0-9A-Za-z-]+:[ \t]*[^\x00-\x1f]*$")


class Strict(socketserver.StreamRequestHandler):
    timeout = 5

    def line(self):
        data = self.rfile.readline(65536)
        if not data.endswith(b"\r\n") or b"\r" in data[:-2] or b"\n" in data[:-2]:
            raise ValueError("a line not ended by CR LF: %r" % data)
        return data[:-2]

    def handle(self):
        try:
            request_line = self.line()
            if not REQUEST_LINE.match(request_line):
                raise ValueError("not a request line: %r" % request_line)
            fields = {}
            while True:
                field = self.line()
                if field == b"":
                    break
                if not FIELD.match(field):
                    raise ValueError("not a header field: %r" % field)
                name, value = field.split(b":", 1)
                fields[name.lower()] = value.strip()
            if b"host" not in fields:
                raise ValueError("no Host field")
            body = self.rfile.read(int(fields.get(b"content-length", b"0")))
            status, text = 200, b"strict ok " + request_line.rsplit(b" ", 1)[0] + b" " + body
        except (ValueError, OSError) as error:
            status, text = 400, str(error).encode()
        self.wfile.write(b"HTTP/1.1 %d %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" %
                         (status, b"OK" if status == 200 else b"Bad Request", len(text), text))


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


Server(("127.0.0.1", int(sys.argv[-1])), Strict).serve_forever()
