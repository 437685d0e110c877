#!/usr/bin/env python3
"""Per GIF file, a checksum of the composed frames as a headless browser's image decoder gives
them (pixels and durations), with the frame and loop counts.

usage: browser_frames.py BROWSER DIR FILE.gif...
  BROWSER  chromium-headless-shell or chromium
  DIR      an existing folder for the browser's profile and page (the caller removes it)

Prints "FILE: N frames, loop L, CHECKSUM" per file, or "FILE: ERROR ...". The browser is driven
through its debugging protocol over a WebSocket, with a small client here so that nothing
beyond Python's standard library is needed.
"""
import base64
import json
import os
import random
import socket
import struct
import subprocess
import sys
import time
import urllib.request

DECODE = """async (b64) => {
  const bin = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const dec = new ImageDecoder({ data: bin, type: 'image/gif' });
  await dec.tracks.ready; await dec.completed;
  const track = dec.tracks.selectedTrack; let h = 2166136261 >>> 0;
  const mix = (v) => { h ^= v & 255; h = Math.imul(h, 16777619) >>> 0; };
  for (let i = 0; i < track.frameCount; ++i) {
    const f = (await dec.decode({ frameIndex: i })).image;
    const c = new OffscreenCanvas(f.displayWidth, f.displayHeight); const x = c.getContext('2d');
    x.drawImage(f, 0, 0); const d = x.getImageData(0, 0, c.width, c.height).data;
    for (let k = 0; k < d.length; ++k) mix(d[k]);
    const ms = Math.round(f.duration / 1000); mix(ms); mix(ms >> 8); f.close();
  }
  return track.frameCount + ' frames, loop ' + track.repetitionCount + ', ' + h.toString(16);
}"""


class WebSocket:
    """Text messages over one client WebSocket (RFC 6455), enough for the debugging protocol."""

    def __init__(self, url):
        host_port, path = url[len("ws://"):].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)))
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            (f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
             f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        response = b""
        while b"\r\n\r\n" not in response:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("no handshake")
            response += chunk
        if b" 101 " not in response.split(b"\r\n", 1)[0]:
            raise ConnectionError(response.split(b"\r\n", 1)[0].decode())
        self.buffer = response.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        payload = text.encode()
        header = bytes([0x81])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(payload)) if n < 4096 else \
            (int.from_bytes(payload, "big") ^ int.from_bytes((mask * (n // 4 + 1))[:n], "big")
             ).to_bytes(n, "big")
        self.sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(n)
            opcode = first & 0x0F
            if opcode in (0x8, 0x9, 0xA):  # close, ping, pong: not sent by the browser here
                continue
            message += payload
            if first & 0x80:
                return message.decode()


def main():
    browser, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    # A file page is a secure context, which the image decoder needs.
    page = os.path.join(folder, "page.html")
    with open(page, "w") as out:
        out.write("<!doctype html><title>frames</title>")
    port = random.randint(9300, 9900)
    child = subprocess.Popen(
        [browser, "--no-sandbox", "--disable-gpu", f"--user-data-dir={folder}/profile",
         f"--remote-debugging-port={port}", f"file://{page}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        target = None
        for _ in range(100):
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json") as r:
                    target = next(t for t in json.load(r) if t["type"] == "page")
                break
            except (OSError, StopIteration):
                time.sleep(0.1)
        if target is None:
            print("browser: no page to drive", file=sys.stderr)
            return 1
        ws = WebSocket(target["webSocketDebuggerUrl"])
        failed = False
        for number, path in enumerate(files, 1):
            with open(path, "rb") as f:
                b64 = base64.b64encode(f.read()).decode()
            ws.send(json.dumps({"id": number, "method": "Runtime.evaluate", "params": {
                "expression": f"({DECODE})({json.dumps(b64)})", "awaitPromise": True,
                "returnByValue": True}}))
            while True:
                reply = json.loads(ws.receive())
                if reply.get("id") == number:
                    break
            result = reply.get("result", {})
            if "exceptionDetails" in result or "result" not in result:
                detail = result.get("exceptionDetails", {}).get("exception", {})
                print(f"{path}: ERROR {detail.get('description', reply.get('error'))}")
                failed = True
            else:
                print(f"{path}: {result['result']['value']}", flush=True)
        return 1 if failed else 0
    finally:
        child.kill()
        child.wait()


if __name__ == "__main__":
    sys.exit(main())
