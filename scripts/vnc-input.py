#!/usr/bin/env python3
# A minimal RFB client for the package test: clicks at screen points of a program shown through
# Qt's VNC platform, as an operator at the screen would.
# usage: vnc-input.py PORT ACTION...   ACTION: click:X,Y | key:return | sleep:SECONDS
import socket, struct, sys, time

def main():
    port = int(sys.argv[1])
    s = None
    for _ in range(100):
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            break
        except OSError:
            time.sleep(0.1)
    if s is None:
        sys.exit("no VNC server on port %d" % port)
    def recv(n):
        data = b""
        while len(data) < n:
            chunk = s.recv(n - len(data))
            if not chunk:
                sys.exit("VNC server closed the connection")
            data += chunk
        return data
    version = recv(12)
    s.sendall(version)
    if version >= b"RFB 003.007":
        count = recv(1)[0]
        types = recv(count)
        if 1 not in types:
            sys.exit("VNC server wants authentication")
        s.sendall(b"\x01")
        if version >= b"RFB 003.008" and struct.unpack(">I", recv(4))[0] != 0:
            sys.exit("VNC security refused")
    else:
        recv(4)
    s.sendall(b"\x01")  # shared
    width, height = struct.unpack(">HH", recv(4))
    recv(16)
    recv(struct.unpack(">I", recv(4))[0])
    for action in sys.argv[2:]:
        kind, _, arg = action.partition(":")
        if kind == "click":
            x, y = (int(v) for v in arg.split(","))
            s.sendall(struct.pack(">BBHH", 5, 0, x, y))
            time.sleep(0.1)
            s.sendall(struct.pack(">BBHH", 5, 1, x, y))
            time.sleep(0.1)
            s.sendall(struct.pack(">BBHH", 5, 0, x, y))
        elif kind == "key":
            keysym = {"return": 0xFF0D}[arg]
            s.sendall(struct.pack(">BBxxI", 4, 1, keysym))
            s.sendall(struct.pack(">BBxxI", 4, 0, keysym))
        elif kind == "sleep":
            time.sleep(float(arg))
        time.sleep(0.2)
    s.close()

main()
