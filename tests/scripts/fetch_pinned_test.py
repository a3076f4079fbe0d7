"""The pinned download step against a local HTTPS server with a small stand-in file."""

import hashlib
import http.server
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

SCRIPT = sys.argv.pop(1)
CONTENT = bytes(range(256)) * 4096  # 1 MiB
PIN = hashlib.sha256(CONTENT).hexdigest()


class Handler(http.server.BaseHTTPRequestHandler):
    # Set by the tests: how many bytes to send before dropping the connection.
    cut_after = None
    ranges = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        start = 0
        header = self.headers.get("Range")
        Handler.ranges.append(header)
        if header:
            start = int(header.removeprefix("bytes=").split("-")[0])
            if start >= len(CONTENT):
                self.send_response(416)
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{len(CONTENT) - 1}/{len(CONTENT)}")
        else:
            self.send_response(200)
        body = CONTENT[start:]
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if Handler.cut_after is not None:
            self.wfile.write(body[: Handler.cut_after])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
            return
        self.wfile.write(body)


class FetchPinnedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cert = os.path.join(cls.folder.name, "cert.pem")
        key = os.path.join(cls.folder.name, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
            check=True, capture_output=True)
        cls.cert = cert
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        cls.server.socket = context.wrap_socket(cls.server.socket, server_side=True)
        cls.url = f"https://127.0.0.1:{cls.server.server_address[1]}/onnx/model.onnx"
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.folder.cleanup()

    def setUp(self):
        Handler.cut_after = None
        Handler.ranges = []
        self.work = tempfile.TemporaryDirectory()
        self.destination = os.path.join(self.work.name, "model", "model.onnx")

    def tearDown(self):
        self.work.cleanup()

    def fetch(self, url=None, pin=PIN, size=len(CONTENT)):
        env = dict(os.environ, CURL_CA_BUNDLE=self.cert)
        return subprocess.run([SCRIPT, url or self.url, str(size), pin, self.destination], env=env,
                              capture_output=True, text=True)

    def leftovers(self):
        folder = os.path.dirname(self.destination)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_success_says_the_size_first_and_puts_the_file_in_place(self):
        run = self.fetch()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("1048576 bytes (1.0 MiB)", run.stdout)
        with open(self.destination, "rb") as file:
            self.assertEqual(file.read(), CONTENT)
        self.assertEqual(self.leftovers(), ["model.onnx"])
        # A second run finds it and downloads nothing.
        self.assertEqual(self.fetch().returncode, 0)
        self.assertEqual(len(Handler.ranges), 1)

    def test_wrong_pin_leaves_nothing(self):
        for pin, size in [("0" * 64, len(CONTENT)), (PIN, len(CONTENT) - 1)]:
            with self.subTest(size=size):
                run = self.fetch(pin=pin, size=size)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn("does not match", run.stderr)
                self.assertEqual(self.leftovers(), [])

    def test_interrupted_transfer_resumes(self):
        Handler.cut_after = 300000
        first = self.fetch()
        self.assertNotEqual(first.returncode, 0)
        self.assertFalse(os.path.exists(self.destination))
        partial = os.path.getsize(self.destination + ".part")
        self.assertGreater(partial, 0)

        Handler.cut_after = None
        second = self.fetch()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("resuming", second.stdout)
        self.assertEqual(Handler.ranges[-1], f"bytes={partial}-")
        with open(self.destination, "rb") as file:
            self.assertEqual(file.read(), CONTENT)
        self.assertEqual(self.leftovers(), ["model.onnx"])

    def test_no_network_gives_a_message_and_changes_nothing(self):
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            port = closed.getsockname()[1]
        run = self.fetch(url=f"https://127.0.0.1:{port}/onnx/model.onnx")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("Check the network connection", run.stderr)
        self.assertEqual(self.leftovers(), [])

    def test_existing_destination_is_never_replaced(self):
        os.makedirs(os.path.dirname(self.destination))
        with open(self.destination, "wb") as file:
            file.write(b"someone else's file")
        run = self.fetch()
        self.assertNotEqual(run.returncode, 0)
        with open(self.destination, "rb") as file:
            self.assertEqual(file.read(), b"someone else's file")
        self.assertEqual(Handler.ranges, [])

    def test_plain_http_is_refused(self):
        run = self.fetch(url=self.url.replace("https:", "http:"))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("only HTTPS", run.stderr)
        self.assertEqual(self.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
