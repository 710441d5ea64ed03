"""Split policies: where the simulator cuts the bytes of a reply.

A policy turns a length into sorted cut points strictly inside (0, length):

- "whole": no cut;
- "byte": a cut after every byte;
- "random": cuts at pieces of 1 to `max_piece` bytes drawn from a generator
  seeded once per policy, so a run is reproducible from its seed;
- "offsets": cuts at the given offsets (those outside the range are dropped).

The same policy type serves two levels: how a TTC reply is spread over DATA
packets, and how the bytes of a reply's packets are cut into socket writes.
"""

import random

MODES = ("whole", "byte", "random", "offsets")


class SplitPolicy:
    def __init__(self, mode="whole", seed=0, offsets=(), max_piece=16):
        if mode not in MODES:
            raise ValueError("unknown split mode %r (one of %s)" % (mode, ", ".join(MODES)))
        if max_piece < 1:
            raise ValueError("max_piece must be at least 1")
        if any((not isinstance(o, int)) or o < 1 for o in offsets):
            raise ValueError("split offsets must be positive integers")
        self.mode = mode
        self.seed = seed
        self.offsets = tuple(sorted(set(offsets)))
        self.max_piece = max_piece
        self._random = random.Random(seed)

    def fresh(self):
        """A copy whose random cuts start again from the seed (one per connection)."""
        return SplitPolicy(self.mode, self.seed, self.offsets, self.max_piece)

    def cuts(self, length):
        """Cut points for a unit of `length` bytes."""
        if self.mode == "byte":
            return list(range(1, length))
        if self.mode == "offsets":
            return [o for o in self.offsets if o < length]
        if self.mode == "random":
            out, at = [], 0
            while True:
                at += self._random.randint(1, self.max_piece)
                if at >= length:
                    return out
                out.append(at)
        return []

    def pieces(self, data, max_piece=None):
        """`data` cut by the policy, with extra cuts so no piece exceeds `max_piece`."""
        out, start = [], 0
        for cut in self.cuts(len(data)) + [len(data)]:
            while max_piece is not None and cut - start > max_piece:
                out.append(data[start:start + max_piece])
                start += max_piece
            if cut > start:
                out.append(data[start:cut])
                start = cut
        return out or [data]

    def describe(self):
        if self.mode == "random":
            return "random(seed=%d, max_piece=%d)" % (self.seed, self.max_piece)
        if self.mode == "offsets":
            return "offsets(%s)" % ",".join(map(str, self.offsets))
        return self.mode

    @classmethod
    def parse(cls, text):
        """Parse "whole", "byte", "random[:SEED[:MAX]]" or "offsets:N,N,...". """
        mode, _, arg = text.partition(":")
        try:
            if mode == "random":
                seed, _, most = arg.partition(":")
                return cls("random", seed=int(seed or 0), max_piece=int(most or 16))
            if mode == "offsets":
                return cls("offsets", offsets=[int(x) for x in arg.split(",") if x])
            if arg:
                raise ValueError("mode %r takes no argument" % mode)
            return cls(mode)
        except ValueError as exc:
            raise ValueError("bad split policy %r: %s" % (text, exc)) from None

    @classmethod
    def from_config(cls, value):
        """A policy from a config entry: a string as for `parse`, or an object."""
        if value is None:
            return cls()
        if isinstance(value, str):
            return cls.parse(value)
        if isinstance(value, dict):
            unknown = set(value) - {"mode", "seed", "offsets", "max_piece"}
            if unknown:
                raise ValueError("unknown split keys: %s" % ", ".join(sorted(unknown)))
            return cls(value.get("mode", "whole"), value.get("seed", 0),
                       value.get("offsets", ()), value.get("max_piece", 16))
        raise ValueError("split policy must be a string or an object")
