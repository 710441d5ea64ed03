#!/usr/bin/env python3
"""Informix protocol simulator: command line, listener and connection threads.

    python3 sim/informix/server.py --port 0 --config FILE [--log FILE] [options]

Prints "PORT n" on stdout (flushed) and serves until SIGTERM or SIGINT. The
log (stderr, or --log FILE) has a line per request and a line naming the
fault whenever a connection is closed for one.
"""

import argparse
import os
import signal
import socket
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import config as config_module  # noqa: E402
from faults import ConnectionDropped, Output  # noqa: E402
from session import Session, SessionEnded  # noqa: E402
from sqldb import Databases  # noqa: E402
from values import LargeValues  # noqa: E402
from xa import Branches  # noqa: E402
from wire import PeerClosed, ProtocolError, SocketSource, WatchdogExpired  # noqa: E402


class Log:
    """Thread-safe line log with time stamps and connection prefixes."""

    def __init__(self, stream):
        self._stream = stream
        self._lock = threading.Lock()

    def __call__(self, text):
        with self._lock:
            self._stream.write("%s %s\n" % (time.strftime("%H:%M:%S"), text))
            self._stream.flush()

    def prefixed(self, prefix):
        return lambda text: self("%s %s" % (prefix, text))


class Simulator:
    """A loopback listener and one thread per accepted connection; the run's databases, large
    values and XA branches."""

    def __init__(self, cfg, log, host="127.0.0.1", port=0):
        self.config = cfg
        self.log = log
        self.large = LargeValues()
        self.branches = Branches()
        self.databases = Databases(cfg, self.large, log)
        try:
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.listener.bind((host, port))
            self.listener.listen(16)
        except OSError:
            self.databases.close()
            raise
        self.port = self.listener.getsockname()[1]
        self._stopping = threading.Event()
        self._count = 0

    def start(self):
        """Accepts connections on a thread of its own until `stop`."""
        threading.Thread(target=self._accept_loop, daemon=True).start()
        return self

    def wait(self):
        self._stopping.wait()

    def _accept_loop(self):
        while not self._stopping.is_set():
            try:
                conn, peer = self.listener.accept()
            except OSError:
                return
            self._count += 1
            threading.Thread(target=self._serve_connection, args=(conn, peer, self._count),
                             daemon=True).start()

    def stop(self):
        self._stopping.set()
        try:
            self.listener.close()
        except OSError:
            pass
        self.databases.close()

    def _serve_connection(self, conn, peer, number):
        log = self.log.prefixed("[%d %s:%d]" % (number, peer[0], peer[1]))
        cfg = self.config
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # A cancel request is sent as urgent data: keep its byte in the stream.
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_OOBINLINE, 1)
        # No deadline when the watchdog is off (0 seconds).
        deadline = time.monotonic() + cfg.watchdog_seconds if cfg.watchdog_seconds else None
        log("connection opened")
        session = None
        try:
            output = Output(conn, cfg.split, deadline, self._stopping, log)
            session = Session(SocketSource(conn, deadline), output, cfg, log, self)
            session.run()
        except PeerClosed:
            log("client closed the connection")
        except SessionEnded:
            pass
        except WatchdogExpired:
            log("watchdog: connection open longer than %g s, closing" % cfg.watchdog_seconds)
        except ProtocolError as exc:
            log("PROTOCOL VIOLATION: %s; closing" % exc)
        except ConnectionDropped:
            pass
        except OSError as exc:
            log("socket error: %s; closing" % exc)
        except Exception:  # a simulator fault: keep serving the other connections
            log("INTERNAL ERROR; closing\n" + traceback.format_exc())
        finally:
            if session is not None:
                session.close()
            conn.close()
            log("connection closed")


def parse_args(argv):
    p = argparse.ArgumentParser(description="Informix SQLI protocol simulator")
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--port", type=int, default=0, help="port; 0 picks a free one")
    p.add_argument("--config", help="JSON settings file")
    p.add_argument("--log", help="log file (default stderr)")
    p.add_argument("--banner", help="server banner sent in the login reply")
    p.add_argument("--split", help="how replies are cut into writes: whole, byte, offsets:N,N,...")
    p.add_argument("--watchdog", type=float, help="close a connection after this many seconds "
                   "(default 0: no watchdog)")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    overrides = {"banner": args.banner, "split": args.split, "watchdog_seconds": args.watchdog}
    try:
        cfg = config_module.load(args.config, overrides)
    except (OSError, ValueError) as exc:
        print("config error: %s" % exc, file=sys.stderr)
        return 2
    stream = open(args.log, "a", encoding="utf-8") if args.log else sys.stderr
    log = Log(stream)
    try:
        sim = Simulator(cfg, log, args.host, args.port)
    except ValueError as exc:
        print("config error: %s" % exc, file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sim.stop())
    signal.signal(signal.SIGINT, lambda *_: sim.stop())
    log("listening on %s:%d; banner %r; split %s" % (args.host, sim.port, cfg.banner.decode("latin-1"),
                                                      cfg.split.describe()))
    print("PORT %d" % sim.port, flush=True)
    sim.start().wait()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
