#!/usr/bin/env python3
"""Makes the page folder from the linked game: every file but index.html is named by its
content hash (name.<16 hex>.ext, cached for good by the server), each beside a gzip copy
for browsers that take it, and index.html (never cached) names the current ones.

usage: pack.py BUILD_DIR WEB_SRC_DIR OUT_DIR
"""
import gzip
import hashlib
import json
import os
import shutil
import sys


def hashed(name, data):
    stem, ext = os.path.splitext(name)
    return "%s.%s%s" % (stem, hashlib.sha256(data).hexdigest()[:16], ext)


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    with open(tmp, "wb") as f:
        f.write(gzip.compress(data, 9, mtime=0))
    os.replace(tmp, path + ".gz")


def main():
    build, src, out = sys.argv[1:4]
    os.makedirs(out + ".new", exist_ok=True)
    stage = out + ".new"
    for old in os.listdir(stage):
        os.remove(os.path.join(stage, old))
    files = {}
    for name in ("brisko.js", "brisko.wasm", "brisko.data"):
        with open(os.path.join(build, name), "rb") as f:
            data = f.read()
        files[name] = hashed(name, data)
        write(os.path.join(stage, files[name]), data)
    with open(os.path.join(src, "page.js"), "rb") as f:
        page_js = f.read()
    page_name = hashed("page.js", page_js)
    write(os.path.join(stage, page_name), page_js)
    with open(os.path.join(src, "index.html"), encoding="utf-8") as f:
        html = f.read()
    html = html.replace("@FILES@", json.dumps(files)).replace("@PAGE_JS@", page_name)
    write(os.path.join(stage, "index.html"), html.encode("utf-8"))
    manifest = {name: {"file": fn, "bytes": os.path.getsize(os.path.join(stage, fn)),
                       "gzipBytes": os.path.getsize(os.path.join(stage, fn + ".gz"))}
                for name, fn in list(files.items()) + [("page.js", page_name), ("index.html", "index.html")]}
    with open(os.path.join(stage, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    # The old page goes only once the new one is whole.
    if os.path.isdir(out):
        shutil.rmtree(out + ".old", ignore_errors=True)
        os.rename(out, out + ".old")
    os.rename(stage, out)
    shutil.rmtree(out + ".old", ignore_errors=True)
    total = sum(v["gzipBytes"] for v in manifest.values())
    print("page in %s: %d files, %.2f MB compressed" % (out, len(manifest), total / 1e6))


if __name__ == "__main__":
    main()
