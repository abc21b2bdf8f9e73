#!/usr/bin/env python3
"""commit_relay.py PORT CONTROL: a TCP relay from a free loopback port, written on its first line,
to the PostgreSQL server on 127.0.0.1:PORT, that loses the answer to a write's COMMIT when CONTROL
says so. A write is a transaction begun by a plain BEGIN (a reader's says more). CONTROL holds:

  pass   every message goes through
  close  the COMMIT reaches the server; once the server has answered, the client's connection is
         closed without that answer
  hold   the COMMIT reaches the server; its answer is kept from the client until the client
         gives up

After losing one answer the relay writes "pass" into CONTROL."""

import socket
import struct
import sys
import threading

UNTYPED_REQUESTS = (80877103, 80877104)  # SSL and GSS encryption requests: the startup follows


def query_of(kind, body):
    """The query text of a simple query or of a statement's parsing, else None."""
    if kind == b"Q":
        return body.split(b"\0", 1)[0]
    if kind == b"P":
        parts = body.split(b"\0", 2)
        return parts[1] if len(parts) > 1 else None
    return None


class Relay:
    def __init__(self, client, server, control):
        self.client, self.server, self.control = client, server, control
        self.losing = None  # "close" or "hold" once a write's COMMIT was passed on

    def mode(self):
        try:
            with open(self.control) as f:
                return f.read().strip()
        except OSError:
            return "pass"

    def end(self):
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def from_client(self):
        pending, typed, writing = b"", False, False
        try:
            while True:
                data = self.client.recv(65536)
                if not data:
                    break
                pending += data
                ready = b""
                while True:
                    head = 5 if typed else 4
                    if len(pending) < head:
                        break
                    size = struct.unpack("!I", pending[head - 4:head])[0]
                    whole = head - 4 + size
                    if len(pending) < whole:
                        break
                    message, pending = pending[:whole], pending[whole:]
                    if not typed:
                        typed = struct.unpack("!I", message[4:8])[0] not in UNTYPED_REQUESTS
                    else:
                        query = query_of(message[:1], message[5:])
                        if query == b"BEGIN":
                            writing = True
                        elif query == b"COMMIT" and writing:
                            writing = False
                            mode = self.mode()
                            if mode in ("close", "hold"):
                                self.losing = mode
                                with open(self.control, "w") as f:
                                    f.write("pass")
                    ready += message
                self.server.sendall(ready)
        except OSError:
            pass
        self.end()

    def from_server(self):
        try:
            while True:
                data = self.server.recv(65536)
                if not data:
                    break
                if self.losing is None:
                    self.client.sendall(data)
                elif self.losing == "close" and data[-6:-1] == b"Z\0\0\0\5":
                    # The server is ready for the next query: the COMMIT is done.
                    break
        except OSError:
            pass
        self.end()


def main():
    target_port, control = int(sys.argv[1]), sys.argv[2]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        try:
            server = socket.create_connection(("127.0.0.1", target_port))
        except OSError:
            client.close()
            continue
        relay = Relay(client, server, control)
        threading.Thread(target=relay.from_client, daemon=True).start()
        threading.Thread(target=relay.from_server, daemon=True).start()


if __name__ == "__main__":
    main()
