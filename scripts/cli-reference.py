#!/usr/bin/env python3
"""Keeps the option reference of docs/cli.md equal to the command's --help.

Each reference block in the page is a marker naming the command, then a
fenced block holding what that command prints:

    <!-- skyfork render --help -->
    ```text
    ...
    ```

    scripts/cli-reference.py SKYFORK            rewrite the blocks from SKYFORK's output
    scripts/cli-reference.py --check SKYFORK    exit 1, with a diff, where a block differs

Every subcommand that `skyfork --help` lists must have its block, so a new
one cannot be left out. --doc FILE checks or rewrites another page.
"""

import argparse
import difflib
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MARKER = re.compile(r"^<!-- skyfork((?: [a-z]+)*) --help -->\n```text\n(.*?)^```$", re.M | re.S)
# The width the page's help is laid out for.
HELP_COLUMNS = 80
# A bound on one --help text: a command that prints more is broken.
MAX_HELP_BYTES = 1 << 20


def help_text(skyfork, words):
    # The command fills its help to $COLUMNS: the page holds it at a pipe's 80.
    env = dict(os.environ, COLUMNS=str(HELP_COLUMNS))
    run = subprocess.run([skyfork, *words, "--help"], capture_output=True, timeout=60, env=env)
    if run.returncode != 0:
        raise SystemExit(f"error: {skyfork} {' '.join(words)} --help exited {run.returncode}: "
                         f"{run.stderr.decode(errors='replace').strip()}")
    if len(run.stdout) > MAX_HELP_BYTES:
        raise SystemExit(f"error: {skyfork} {' '.join(words)} --help printed more than {MAX_HELP_BYTES} bytes")
    text = run.stdout.decode()
    return text if text.endswith("\n") else text + "\n"


def subcommands(top_help):
    """The names under "Subcommands:" in the command's own help."""
    names, inside = [], False
    for line in top_help.splitlines():
        if line.strip() == "Subcommands:":
            inside = True
        elif inside and not line.strip():
            break
        elif inside and not line.startswith("   "):  # deeper lines carry a description on
            names.append(line.split()[0])
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("skyfork", help="the skyfork command whose --help the page holds")
    parser.add_argument("--check", action="store_true", help="change nothing; exit 1 where the page differs")
    parser.add_argument("--doc", type=pathlib.Path, default=ROOT / "docs" / "cli.md")
    args = parser.parse_args()

    page = args.doc.read_text()
    found = [match.group(1).split() for match in MARKER.finditer(page)]
    top = help_text(args.skyfork, [])
    missing = [name for name in subcommands(top) if [name] not in found]
    if missing:
        print(f"error: {args.doc} has no block for: " +
              ", ".join(f"skyfork {name} --help" for name in missing) +
              "; add a marker line <!-- skyfork NAME --help --> and a ```text block under it", file=sys.stderr)
        return 1
    if [] not in found:
        print(f"error: {args.doc} has no block for skyfork --help", file=sys.stderr)
        return 1

    updated, stale = page, []
    for match in reversed(list(MARKER.finditer(page))):
        words = match.group(1).split()
        want = help_text(args.skyfork, words)
        if match.group(2) != want:
            stale.append((words, match.group(2), want))
            updated = updated[:match.start(2)] + want + updated[match.end(2):]
    if not stale:
        print(f"{args.doc.name}: {len(found)} reference blocks equal the command's --help")
        return 0
    if not args.check:
        args.doc.write_text(updated)
        print(f"{args.doc.name}: rewrote " +
              ", ".join(" ".join(["skyfork", *w, "--help"]) for w, _, _ in reversed(stale)))
        return 0
    for words, have, want in reversed(stale):
        name = " ".join(["skyfork", *words, "--help"])
        sys.stderr.writelines(difflib.unified_diff(have.splitlines(True), want.splitlines(True),
                                                   f"{args.doc.name}: {name}", f"{name} prints"))
    print(f"error: {args.doc} differs from the command's --help; run scripts/cli-reference.py "
          f"{args.skyfork} to rewrite it", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
