#!/usr/bin/env python3
"""Oracle protocol simulator: command line, listeners and connection threads.

    python3 server.py --port 0 --config FILE [--pcap FILE] [options]

Prints "PORT n" (the main listener) and then "REDIRECT_PORT m" (the second
listener that REDIRECT points to) on stdout, flushed, and serves until
SIGTERM or SIGINT. SIGUSR1 drops every open connection at once, as a server
that goes away would (the listeners stay). The log (stderr, or --log FILE) has
one line per request and a line naming the fault whenever a connection is
closed for one.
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

import catalog  # noqa: E402
import config as config_module  # noqa: E402
import database  # noqa: E402
import dictionary  # noqa: E402
import listener  # noqa: E402
import lobs  # noqa: E402
import pcap  # noqa: E402
import scenario  # noqa: E402
import session  # noqa: E402
import statements  # noqa: E402
import tns  # noqa: E402
from errors import OraError  # noqa: E402
from ttc import ProtocolError  # noqa: E402


class Log:
    """Thread-safe line log with time stamps and connection numbers."""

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
    """Two listening sockets and one thread per accepted connection."""

    def __init__(self, cfg, host, port, redirect_port, log, capture=None, run=None):
        self.config = cfg
        self.run = run
        self.log = log
        self.capture = capture
        self.main = self._listen(host, port)
        self.second = self._listen(host, redirect_port)
        self.host = host
        self.port = self.main.getsockname()[1]
        self.redirect_port = self.second.getsockname()[1]
        self._count = 0
        self._count_lock = threading.Lock()
        self._stopping = threading.Event()
        self._open = {}  # socket -> its log; guarded by _count_lock
        self._dropped = set()

    @staticmethod
    def _listen(host, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, port))
        s.listen(16)
        return s

    def serve(self):
        threads = [threading.Thread(target=self._accept_loop, args=(s, s is self.second), daemon=True)
                   for s in (self.main, self.second)]
        for t in threads:
            t.start()
        self._stopping.wait()

    def stop(self):
        self._stopping.set()
        for s in (self.main, self.second):
            try:
                s.close()
            except OSError:
                pass

    def drop_all(self):
        """Ends every open connection without a word: both directions are shut down, so the
        client reads the end of the stream, and the serving thread ends the connection."""
        with self._count_lock:
            conns = list(self._open.items())
            self._dropped.update(conn for conn, _ in conns)
        for conn, log in conns:
            log("dropping the connection on request")
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        # Once this line is in the log, every client has been sent the end of its stream.
        self.log("dropped %d connections on request" % len(conns))

    def _accept_loop(self, lsock, on_redirect_port):
        while not self._stopping.is_set():
            try:
                conn, peer = lsock.accept()
            except OSError:
                return
            with self._count_lock:
                self._count += 1
                number = self._count
            threading.Thread(target=self._serve_connection, daemon=True,
                             args=(conn, peer, number, on_redirect_port)).start()

    def _serve_connection(self, conn, peer, number, on_redirect_port):
        port = conn.getsockname()[1]
        log = self.log.prefixed("[%d %s:%d->%d]" % (number, peer[0], peer[1], port))
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        flow = self.capture.flow(peer, conn.getsockname()) if self.capture else None
        cfg = self.config
        deadline = time.monotonic() + cfg.watchdog_seconds if cfg.watchdog_seconds else None
        t = tns.Transport(conn, log, deadline, flow,
                          cfg.split_packets.fresh(), cfg.split_stream.fresh())
        t.max_receive = listener.CLIENT_PACKET_SIZE
        closed_by_client = False
        calls = None
        with self._count_lock:
            self._open[conn] = log
        log("connection opened")
        try:
            phase = listener.ConnectPhase(t, cfg, log, self.port, (self.host, self.redirect_port),
                                          on_redirect_port)
            request = phase.run()
            if request is not None:
                size = listener.client_packet_size(cfg.accept_sdu)
                t.send_limit = size
                t.full_sizes = tuple(sorted({size, listener.CLIENT_PACKET_SIZE}))
                sess = session.Session(t, cfg, log, request)
                calls = statements.StatementCalls(sess, self.run)
                sess.run()
                closed_by_client = True
        except tns.PeerClosed:
            if self._was_dropped(conn):
                log("connection dropped")
            else:
                closed_by_client = True
                log("client closed the connection")
        except tns.WatchdogExpired:
            log("watchdog: connection open longer than %g s, closing" % cfg.watchdog_seconds)
        except ProtocolError as exc:
            log("PROTOCOL VIOLATION: %s; closing" % exc)
        except session.ConnectionEnded:
            pass
        except OSError as exc:
            if self._was_dropped(conn):
                log("connection dropped")
            else:
                log("socket error: %s; closing" % exc)
        except Exception:  # a simulator bug: keep serving other connections
            log("INTERNAL ERROR; closing\n" + traceback.format_exc())
        finally:
            if calls is not None:
                calls.close()
            if flow:
                flow.close(by_server=not closed_by_client)
            with self._count_lock:
                self._open.pop(conn, None)
                self._dropped.discard(conn)
            conn.close()
            log("connection closed")

    def _was_dropped(self, conn):
        with self._count_lock:
            return conn in self._dropped


def parse_args(argv):
    p = argparse.ArgumentParser(description="Oracle TNS/TTC protocol simulator")
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--port", type=int, default=0, help="main listener port; 0 picks a free one")
    p.add_argument("--redirect-port", type=int, default=0, help="second listener port; 0 picks one")
    p.add_argument("--config", help="JSON settings file")
    p.add_argument("--pcap", help="write all traffic to this pcap file")
    p.add_argument("--log", help="log file (default stderr)")
    p.add_argument("--first-reply", choices=config_module.FIRST_REPLIES,
                   help="answer to the first CONNECT on the main port")
    p.add_argument("--then-reply", choices=config_module.THEN_REPLIES,
                   help="answer after RESEND and on the second port")
    p.add_argument("--accept-sdu", type=int, help="packet size sent in ACCEPT")
    p.add_argument("--split-packets", help="how replies spread over DATA packets: "
                   "whole, byte, random[:SEED[:MAX]], offsets:N,N,...")
    p.add_argument("--split-stream", help="how reply bytes are cut into socket writes (same forms)")
    p.add_argument("--watchdog", type=float, help="close a connection after this many seconds "
                   "(default: never; 0 too)")
    p.add_argument("--data-dir", help="keep the database in DIR/sim.db (default: in memory)")
    p.add_argument("--seed", help="Oracle-dialect SQL script run once at start")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    overrides = {"first_reply": args.first_reply, "then_reply": args.then_reply,
                 "accept_sdu": args.accept_sdu, "split_packets": args.split_packets,
                 "split_stream": args.split_stream, "watchdog_seconds": args.watchdog}
    try:
        cfg = config_module.load(args.config, overrides)
    except (OSError, ValueError) as exc:
        print("config error: %s" % exc, file=sys.stderr)
        return 2
    stream = open(args.log, "a", encoding="utf-8") if args.log else sys.stderr
    log = Log(stream)
    try:
        scenarios = scenario.Scenarios(cfg)
        schemas = [u.name.decode("latin-1") for u in cfg.users.values()]
        schemas += sorted(u.decode("latin-1") for u in cfg.external_users)
        cat = catalog.Catalog(schemas, cfg.default_schema, scenarios.routines, dictionary.VIEWS)
        db = database.Database(args.data_dir, cat, cfg.lock_wait_seconds)
        if args.seed:
            log("seeded from %s: %d statements" % (args.seed, db.seed(args.seed)))
    except (OSError, ValueError, OraError) as exc:
        print("setup error: %s" % exc, file=sys.stderr)
        return 2
    run = statements.Run(db, lobs.LobStore(scenarios.bfiles), scenarios)
    capture = pcap.PcapWriter(args.pcap) if args.pcap else None
    sim = Simulator(cfg, args.host, args.port, args.redirect_port, log, capture, run)
    signal.signal(signal.SIGTERM, lambda *_: sim.stop())
    signal.signal(signal.SIGINT, lambda *_: sim.stop())
    signal.signal(signal.SIGUSR1, lambda *_: sim.drop_all())
    log("listening on %s:%d, second port %d; first reply %s, then %s; split packets %s, stream %s"
        % (args.host, sim.port, sim.redirect_port, cfg.first_reply, cfg.then_reply,
           cfg.split_packets.describe(), cfg.split_stream.describe()))
    print("PORT %d" % sim.port, flush=True)
    print("REDIRECT_PORT %d" % sim.redirect_port, flush=True)
    sim.serve()
    log("stopped")
    if capture:
        capture.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
