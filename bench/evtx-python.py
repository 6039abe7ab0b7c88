#!/usr/bin/python3
# python3-evtx rendering the same files as evtxreplay, the same number of rounds: the
# reference the reader's speed is measured against. Prints events, seconds, MB.
import os
import sys
import time

import Evtx.Evtx as evtx

rounds = int(sys.argv[1])
files = sys.argv[2:]
events = 0
began = time.monotonic()
for _ in range(rounds):
    for path in files:
        with evtx.Evtx(path) as log:
            for record in log.records():
                record.xml()
                events += 1
seconds = time.monotonic() - began
mb = rounds * sum(os.path.getsize(f) for f in files) / (1 << 20)
print(f"{events} {seconds:.6f} {mb:.3f}")
