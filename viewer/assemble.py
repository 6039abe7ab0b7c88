#!/usr/bin/env python3
"""Builds the one self-contained viewer page: the style and the scripts go inside it, and
its content policy allows exactly that script (by its SHA-256) and nothing from anywhere.
SHA-1's block function is built from sha1.c into WebAssembly by clang and goes inside the
script; the policy allows compiling it, and the page falls back on JavaScript without it.

usage: assemble.py <output.html>
"""
import base64
import hashlib
import json
import pathlib
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
scripts = ["crypto.js", "package.js", "app.js"]
# Which record fields are times, and how a CSV cell begins a formula: data files for the
# page and the program alike.
time_fields = here.parent / "src" / "records" / "timefields.json"
csv_cells = here.parent / "src" / "report" / "csvcells.json"


def sha1_wasm():
    with tempfile.TemporaryDirectory() as work:
        out = pathlib.Path(work) / "sha1.wasm"
        built = subprocess.run(["clang", "--target=wasm32", "-O3", "-nostdlib", "-Wl,--no-entry",
                                "-Wl,--strip-all", "-o", str(out), str(here / "sha1.c")],
                               capture_output=True, text=True)
        if built.returncode != 0:
            sys.exit("assemble.py: clang could not build sha1.c for wasm32 (clang and lld are needed):\n"
                     + built.stderr)
        return base64.b64encode(out.read_bytes()).decode()


def main():
    out = pathlib.Path(sys.argv[1])
    body = "\n".join((here / name).read_text(encoding="utf-8") for name in scripts)
    if "__TIME_FIELDS__" not in body:
        sys.exit("assemble.py: __TIME_FIELDS__ missing from the scripts")
    fields = json.loads(time_fields.read_text(encoding="utf-8"))
    del fields["about"]
    body = body.replace("__TIME_FIELDS__", json.dumps(fields, ensure_ascii=True, separators=(",", ":")), 1)
    if "__CSV_FORMULA_STARTS__" not in body:
        sys.exit("assemble.py: __CSV_FORMULA_STARTS__ missing from the scripts")
    starts = json.loads(csv_cells.read_text(encoding="utf-8"))["formulaStarts"]
    if any(len(start) != 1 for start in starts):
        sys.exit("assemble.py: csvcells.json: a formula start that is not one character")
    body = body.replace("__CSV_FORMULA_STARTS__", json.dumps(starts, ensure_ascii=True), 1)
    if "__SHA1_WASM__" not in body:
        sys.exit("assemble.py: __SHA1_WASM__ missing from the scripts")
    body = body.replace("__SHA1_WASM__", sha1_wasm(), 1)
    # One function around everything keeps the page's names out of the window object.
    if "</script" in body.lower():
        sys.exit("assemble.py: a script may not contain </script")
    script = "\n(() => {\n" + body + "\n})();\n"
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode()
    policy = "; ".join([
        "default-src 'none'",
        # Compiling WebAssembly needs its own word; it allows no other code than the script's.
        f"script-src 'sha256-{digest}' 'wasm-unsafe-eval'",
        # Styles cannot run code; the report's own inline style needs this in its frame.
        "style-src 'unsafe-inline'",
        "img-src data:",
        "form-action 'none'",
        "base-uri 'none'",
    ])
    page = (here / "page.html").read_text(encoding="utf-8")
    style = (here / "viewer.css").read_text(encoding="utf-8")
    for key, value in (("{{CSP}}", policy), ("{{STYLE}}", style), ("{{SCRIPT}}", script)):
        if key not in page:
            sys.exit(f"assemble.py: {key} missing from page.html")
        page = page.replace(key, value, 1)
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_suffix(".tmp")
    tmp.write_text(page, encoding="utf-8")
    tmp.replace(out)


if __name__ == "__main__":
    main()
