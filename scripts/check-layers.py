#!/usr/bin/env python3
"""Fails when a source file includes a folder it may not depend on.

The core is built in layers that only look down:

  text                  byte and UTF-8 text helpers (needs nothing)
  platform              stand-ins for the operating system, the exception family
  mime                  codecs of Internet messages (no store)
  body                  mail bodies as documents: the document model, its importers and exporters
  store                 the encrypted store, record sets, data threads
  app                   users, configuration, desktop integration
  message ... maintenance   what stores, files, searches, sends and repairs mail
                        (filing uses rules and contacts; comm and import use filing)
  ui                    the Qt windows

Each folder names the folders it may include (besides itself); anything else,
including a folder of the same level that is not listed, is an error. The
command-line companion, tests, fuzz targets and benchmarks may use the whole
core but never the window layer's internals unless listed.

Usage: check-layers.py SOURCE_ROOT   (exit status 1 and one line per fault)
"""
import os
import re
import sys

BASE = ["text", "platform"]
ALLOWED = {
    "text": [],
    "platform": ["text"],
    "mime": BASE,
    # Mail bodies as documents: the neutral document model and the body
    # importers and exporters (no store, no window).
    "body": BASE + ["mime"],
    "store": BASE + ["mime", "body"],
    "app": BASE + ["mime", "body", "store"],
    "message": BASE + ["mime", "body", "store", "app"],
    "contacts": BASE + ["mime", "body", "store", "app", "message"],
    "rules": BASE + ["mime", "body", "store", "app", "message", "contacts"],
    "search": BASE + ["mime", "body", "store", "app", "message"],
    # Filing of incoming mail: the analyzer that threads, files by keywords
    # and rules, and stores downloaded mail (fed through message/ReceivedMail).
    "filing": BASE + ["mime", "body", "store", "app", "message", "contacts", "rules"],
    "comm": BASE + ["mime", "body", "store", "app", "message", "contacts", "rules", "filing"],
    "import": BASE + ["mime", "body", "store", "app", "message", "contacts", "rules", "filing"],
    "maintenance": BASE + ["mime", "body", "store", "app", "message"],
}
CORE = list(ALLOWED)
ALLOWED["ui"] = CORE
# Programs on top of the core: everything below the windows.
TOP = {"tools": CORE, "tests": CORE + ["ui"], "fuzz": CORE, "bench": CORE + ["ui"]}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z_]+)/')


def check(root):
    faults = []
    roots = [("src", None)] + [(d, d) for d in TOP]
    for top, fixed in roots:
        base = os.path.join(root, top)
        for dirpath, _, files in os.walk(base):
            rel = os.path.relpath(dirpath, base)
            if fixed is None:
                layer = rel.split(os.sep)[0]
                if layer == ".":
                    continue
                if layer not in ALLOWED:
                    faults.append(f"{top}/{rel}: folder has no place in the layers (add it to scripts/check-layers.py)")
                    continue
                allowed = set(ALLOWED[layer]) | {layer}
            else:
                allowed = set(TOP[fixed])
            for name in files:
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target in ALLOWED and target not in allowed:
                            shown = os.path.relpath(path, root)
                            faults.append(f"{shown}:{lineno}: includes {target}/, which is not below this layer")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(root)
    for f in faults:
        print(f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
