"""How replies reach the socket: whole, cut into writes, late, or cut off.

A split policy cuts each reply into separate socket writes (TCP_NODELAY is
on): "whole" (one write), "byte" (one write per byte) or "offsets:N,N,..."
(cuts after those byte offsets of each reply). A fault may also delay a reply
or close the connection after N of its bytes.
"""

import time

from wire import WatchdogExpired

# How often a delayed reply looks for the client's cancel request, in seconds.
CANCEL_POLL = 0.02


class ConnectionDropped(Exception):
    """A fault closed the connection in the middle of a reply."""


class SplitPolicy:
    def __init__(self, mode, offsets=()):
        self.mode = mode
        self.offsets = tuple(sorted(set(offsets)))

    @classmethod
    def parse(cls, text):
        if not isinstance(text, str):
            raise ValueError("a split policy is a text: whole, byte or offsets:N,N,...")
        mode, _, arg = text.partition(":")
        if mode in ("whole", "byte") and not arg:
            return cls(mode)
        if mode == "offsets":
            try:
                offsets = [int(x) for x in arg.split(",") if x.strip()]
            except ValueError:
                offsets = []
            if offsets and all(o > 0 for o in offsets):
                return cls(mode, offsets)
        raise ValueError("bad split policy %r: whole, byte or offsets:N,N,... (N > 0)" % text)

    def pieces(self, data):
        if self.mode == "byte":
            return [data[i:i + 1] for i in range(len(data))]
        if self.mode == "offsets":
            cuts = [0] + [o for o in self.offsets if o < len(data)] + [len(data)]
            return [data[a:b] for a, b in zip(cuts, cuts[1:])]
        return [data]

    def describe(self):
        if self.mode == "offsets":
            return "offsets:" + ",".join(map(str, self.offsets))
        return self.mode


class Output:
    """The reply side of one connection."""

    def __init__(self, sock, split, deadline, stopping, log):
        self.sock = sock
        self.split = split
        self.deadline = deadline
        self.stopping = stopping
        self.log = log
        self.sent = 0

    def send(self, data, fault=None, cancelled=None, cancel_reply=None):
        """Sends one reply, applying the fault's delay, split and cut-off when one is given.

        While the reply of an interruptible fault is delayed, `cancelled` is asked every
        CANCEL_POLL seconds whether the client's cancel request came; when it did, the request
        ends at once with `cancel_reply` in place of its reply, as a server interrupts a running
        request.
        """
        split = self.split
        if fault is not None:
            if fault.delay:
                self.log("fault: reply delayed %g s" % fault.delay)
                until = time.monotonic() + fault.delay
                if self.deadline is not None:
                    until = min(until, self.deadline)
                while True:
                    left = until - time.monotonic()
                    if left <= 0:
                        break
                    if self.stopping.wait(min(left, CANCEL_POLL)):
                        raise ConnectionDropped()
                    if fault.interruptible and cancelled is not None and cancelled():
                        self.log("cancel request: the delayed request interrupted")
                        data = cancel_reply
                        break
                if self.deadline is not None and time.monotonic() >= self.deadline:
                    raise WatchdogExpired()
            if fault.split is not None:
                split = fault.split
            if fault.drop_after is not None and fault.drop_after < len(data):
                self._write(split, data[:fault.drop_after])
                self.log("fault: connection dropped after %d of %d reply bytes"
                         % (fault.drop_after, len(data)))
                raise ConnectionDropped()
        self._write(split, data)

    def _write(self, split, data):
        pieces = [p for p in split.pieces(data) if p]
        for piece in pieces:
            self.sock.sendall(piece)
            self.sent += len(piece)
        if split.mode != "whole":
            self.log("reply of %d bytes sent in %d writes" % (len(data), len(pieces)))
