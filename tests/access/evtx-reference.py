#!/usr/bin/python3
# The independent reading of event log files that the tests compare ours with: python3-evtx
# renders every record of the active chunks, one JSON object a line.
import json
import sys

import Evtx.Evtx as evtx

with evtx.Evtx(sys.argv[1]) as log:
    for record in log.records():
        print(json.dumps({"number": record.record_num(), "xml": record.xml()}))
