#!/usr/bin/python3
# The independent reading of event log files that the tests compare ours with: python3-evtx
# renders every record of the active chunks, one JSON object a line, or with --xml the events
# one after the other as `wevtutil qe /f:xml` prints them.
import json
import sys

import Evtx.Evtx as evtx

as_xml = sys.argv[1] == "--xml"
with evtx.Evtx(sys.argv[-1]) as log:
    for record in log.records():
        if as_xml:
            print(record.xml())
        else:
            print(json.dumps({"number": record.record_num(), "xml": record.xml()}))
