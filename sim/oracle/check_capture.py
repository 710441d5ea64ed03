#!/usr/bin/env python3
"""Decode a simulator capture with tshark and fail on any malformed packet or warning.

    python3 check_capture.py FILE PORT [PORT ...]

Each PORT is decoded as TNS (`-d tcp.port==PORT,tns`). Exit status: 0 when
tshark prints nothing for the filter '_ws.malformed || _ws.expert.severity >=
warning' and decoded at least one TNS packet, 1 when it prints something (the
offending packets are shown), 2 when tshark is missing or fails.
"""

import shutil
import subprocess
import sys

FILTER = "_ws.malformed || _ws.expert.severity >= warning"


def tshark_command(path, ports, *extra):
    cmd = ["tshark", "-n", "-r", path]
    for port in ports:
        cmd += ["-d", "tcp.port==%d,tns" % port]
    return cmd + list(extra)


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


def main(argv):
    if len(argv) < 2 or not all(p.isdigit() for p in argv[1:]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not shutil.which("tshark"):
        print("tshark is not installed (apt-get install tshark)", file=sys.stderr)
        return 2
    path, ports = argv[0], [int(p) for p in argv[1:]]
    bad = run(tshark_command(path, ports, "-Y", FILTER))
    if bad.returncode:
        print("tshark failed: %s" % bad.stderr.strip(), file=sys.stderr)
        return 2
    if bad.stdout.strip():
        print("malformed packets or expert warnings:\n" + bad.stdout, file=sys.stderr)
        print(run(tshark_command(path, ports, "-Y", FILTER, "-V")).stdout, file=sys.stderr)
        return 1
    tns = run(tshark_command(path, ports, "-Y", "tns"))
    count = len([line for line in tns.stdout.splitlines() if line.strip()])
    if not count:
        print("no TNS packet decoded in %s" % path, file=sys.stderr)
        return 1
    print("%s: %d TNS packets, no malformed packet and no warning" % (path, count))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
