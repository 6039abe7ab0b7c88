#!/usr/bin/env python3
"""Builds the one self-contained viewer page: the style and the scripts go inside it, and
its content policy allows exactly that script (by its SHA-256) and nothing from anywhere.

usage: assemble.py <output.html>
"""
import base64
import hashlib
import json
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
scripts = ["crypto.js", "package.js", "app.js"]
# Which record fields are times: one data file for the page and the program.
time_fields = here.parent / "src" / "records" / "timefields.json"


def main():
    out = pathlib.Path(sys.argv[1])
    body = "\n".join((here / name).read_text(encoding="utf-8") for name in scripts)
    if "__TIME_FIELDS__" not in body:
        sys.exit("assemble.py: __TIME_FIELDS__ missing from the scripts")
    fields = json.loads(time_fields.read_text(encoding="utf-8"))
    del fields["about"]
    body = body.replace("__TIME_FIELDS__", json.dumps(fields, ensure_ascii=True, separators=(",", ":")), 1)
    # One function around everything keeps the page's names out of the window object.
    if "</script" in body.lower():
        sys.exit("assemble.py: a script may not contain </script")
    script = "\n(() => {\n" + body + "\n})();\n"
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode()
    policy = "; ".join([
        "default-src 'none'",
        f"script-src 'sha256-{digest}'",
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
