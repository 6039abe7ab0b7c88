#!/usr/bin/env python3
"""What a collection read of Prefetch, Amcache, SRUM and the hives, against Debian's readers
of the same files (sccainfo, regripper, esedbexport) and the entries planted in the hives.
   check-traces.py INNER-FOLDER ARTEFACT-SAMPLES PLANTED-HIVES"""
import csv, datetime, glob, json, os, re, subprocess, sys, tempfile

root, samples, planted = sys.argv[1:]
failures = []


def fail(text):
    failures.append(text)


def lines(name):
    path = os.path.join(root, name)
    return [json.loads(l) for l in open(path, encoding="utf-8")] if os.path.exists(path) else []


def stamp_of(text):  # "May 28, 2022 19:52:58.232470600 UTC" as our stamps write it, 7 digits
    m = re.match(r"(\w+ \d+, \d+ \d+:\d+:\d+)(?:\.(\d+))?", text)
    if not m:
        return None
    t = datetime.datetime.strptime(m.group(1), "%b %d, %Y %H:%M:%S")
    frac = (m.group(2) or "").ljust(7, "0")[:7]
    return t.strftime("%Y-%m-%dT%H:%M:%S") + ("." + frac if frac.strip("0") else "") + "Z"


# Prefetch: every sample's run count and run times as sccainfo gives them.
ours = {r["file"]: r for r in lines("traces/prefetch.jsonl")}
for path in sorted(glob.glob(os.path.join(samples, "win10/Prefetch/*.pf"))):
    name = os.path.basename(path)
    info = subprocess.run(["sccainfo", path], capture_output=True, text=True).stdout
    count = int(re.search(r"Run count\s*:\s*(\d+)", info).group(1))
    runs = [stamp_of(t) for t in re.findall(r"Last run time: \d+\s*:\s*(\w+ \d+, \d+ [\d:.]+) UTC", info)]
    r = ours.get(name)
    if not r:
        fail("no record of " + name)
        continue
    got = [r.get("last_run")] + [r["run_%d" % i] for i in range(2, 9) if "run_%d" % i in r]
    if r["run_count"] != count or [g.rstrip("0") for g in got] != [w.rstrip("0") for w in runs]:
        fail("%s: %s %s, sccainfo %s %s" % (name, r["run_count"], got, count, runs))
kape = ours.get("KAPE.EXE-451CBDDA.pf", {})
if kape.get("path") != "\\VOLUME{01d830aab7b763ce-46b7c36b}\\USERS\\CFUSER\\DESKTOP\\KAPE\\KAPE.EXE":
    fail("KAPE's path: %s" % kape.get("path"))

# Amcache: the programs and SHA-1 that regripper reads from the hive as copied, which the
# transaction logs, applied, keep (this sample's logs hold no entry of their own; the unit
# tests pin those of the Windows 11 sample).
amcache = lines("traces/amcache.jsonl")
sha1 = {r["path"].lower(): r.get("sha1", "") for r in amcache}
text = subprocess.run(["regripper", "-r", os.path.join(samples, "win10/Amcache/Amcache.hve"), "-p", "amcache"],
                      capture_output=True, text=True).stdout
theirs = dict(re.findall(r"^(\S.*?)  LastWrite: .*\nHash: ([0-9a-f]{40})", text, re.M))
missing = [p for p, h in theirs.items() if sha1.get(p.lower()) != h]
if not theirs or missing:
    fail("Amcache entries regripper reads and we do not: %d of %d, %s" % (len(missing), len(theirs), missing[:3]))

# SRUM: every row, with the bytes that esedbexport's tables add up to.
with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["esedbexport", "-t", os.path.join(tmp, "x"), os.path.join(samples, "win10/SRUM-clean/SRUDB.dat")],
                   capture_output=True)
    def table(guid):
        [path] = glob.glob(os.path.join(tmp, "x.export", "{%s}.*" % guid))
        return list(csv.DictReader(open(path, encoding="utf-8", errors="replace"), delimiter="\t"))
    net = table("973F5D5C-1D90-4944-BE8E-24B94231A174")
    use = table("D10CA2FE-6FCF-4F6D-848E-B2E99266FA89")
network, resources = lines("traces/srum-network.jsonl"), lines("traces/srum-resources.jsonl")
for what, mine, ref, pairs in (
        ("network", network, net, (("bytes_sent", "BytesSent"), ("bytes_received", "BytesRecvd"))),
        ("resources", resources, use, (("foreground_bytes_read", "ForegroundBytesRead"),
                                       ("background_bytes_written", "BackgroundBytesWritten")))):
    if len(mine) != len(ref):
        fail("SRUM %s rows: %d, esedbexport %d" % (what, len(mine), len(ref)))
    for ours_key, their_key in pairs:
        a, b = sum(int(r.get(ours_key, 0)) for r in mine), sum(int(r[their_key]) for r in ref)
        if a != b:
            fail("SRUM %s %s: %d, esedbexport %d" % (what, ours_key, a, b))

# The hives: the runs planted in SYSTEM and every profile's NTUSER.DAT.
started = lines("traces/started-programs.jsonl")
def ran(source, path):
    return any(r["source"] == source and r["path"] == path for r in started)
if not ran("background activity", "\\Device\\HarddiskVolume3\\PerfLogs\\gone.exe"):
    fail("the planted background activity is not among the started programs")
if not ran("started from the desktop", "C:\\Users\\Public\\dropper.exe"):
    fail("the planted UserAssist entry is not among the started programs")

# The leads the planted machine and the samples hold.
leads = json.load(open(os.path.join(root, "leads.json"), encoding="utf-8"))
def says(title, level, text):
    return any(l["title"] == title and l["level"] == level and any(text in e for e in l["evidence"]) for l in leads)
for title, level, text in (
        ("Program that ran and is no longer on the disk", "high", "C:\\PerfLogs\\gone.exe"),
        ("Remote execution service that ran", "medium", "PSEXESVC.EXE")):
    if not says(title, level, text):
        fail("no %s lead \"%s\" naming %s" % (level, title, text))

page = open(os.path.join(root, "report.html"), encoding="utf-8").read()
if "Programs that ran from folders that users can write" not in page or "dropper.exe" not in page:
    fail("the report does not list the programs that ran from folders users can write")
for name in ("started-programs.jsonl", "prefetch.jsonl", "amcache.jsonl"):
    if not os.path.exists(os.path.join(root, "ai", name)):
        fail("no ai/" + name)

for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
