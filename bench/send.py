# SPDX-License-Identifier: MIT
# The typical frame (ABC to XYZ, "hi") sent with Python's socket module, for
# comparison. Run as: python3 -S send.py PORT
import socket
import sys

FRAME = (bytes([0, 0, 0, 0, ord("M"), 0, 0xF0, 0])
         + b"ABC".ljust(10, b"\0") + b"XYZ".ljust(10, b"\0")
         + (2).to_bytes(4, "little") + bytes(4) + b"hi")

with socket.create_connection(("127.0.0.1", int(sys.argv[1]))) as connection:
    connection.sendall(FRAME)
