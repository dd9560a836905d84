#!/usr/bin/env python3
"""Runs the shell blocks of Markdown pages that are marked as runnable.

A block runs when the line before it (blank lines aside) is a marker:

    <!-- runnable -->
    <!-- runnable needs: ffmpeg melt -->
    <!-- runnable needs: ffmpeg
    commands that make the block's inputs, run first and not shown
    -->

followed by a fenced block or one indented by four spaces. "needs" names
programs the block runs: where one is missing from PATH the block is skipped,
saying so. It may also name a condition of CONDITIONS below ("root": the block
changes the system; "minutes": it builds Skyfork or runs a whole test stage):
such a block runs only where its condition holds and is otherwise held back,
saying why and how to run it. "server" marks a block that starts a server
and keeps it running: it passes when the server prints an http:// address,
answers a request for it with 200, and ends with status 0 on Ctrl-C. The blocks of a page run in order, each in its own bash with
errexit and pipefail, all in one fresh folder, so that a later block finds
what an earlier one wrote, as a reader following the page would.

    scripts/run-doc-commands.py [--keep] PAGE...

Exit status: 0 every block ran or was held back, and none failed; 1 one
failed, a page has no runnable block, or a marker stands before no block; 77
none failed but some were skipped for a missing program (the stage that runs
the pages installs them; a held-back block is the machine's choice, not a
missing install).
"""

import argparse
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

MARKER = re.compile(r"^<!-- runnable(?: needs:((?: [\w.+-]+)+))?\s*(-->)?\s*$")
# A bound on each block's run, far above what any block takes.
BLOCK_TIMEOUT_SECONDS = 600
# Lines of a failed block's output shown.
SHOWN_OUTPUT_LINES = 40
# A server block: how long it may take to print its address, to answer, and
# to stop after Ctrl-C.
SERVER_START_SECONDS = 60
SERVER_ANSWER_SECONDS = 30
SERVER_STOP_SECONDS = 10
SERVER = "server"
ADDRESS = re.compile(r"http://[\w.:\[\]-]+/[\w./-]*")
# What a block may need besides programs: each a test of this machine and what
# to say when it fails. A block that builds Skyfork or runs a whole stage takes
# minutes and a build folder of its own, more than a docs run should spend on
# one block; it runs when asked for.
SLOW_BLOCKS_VARIABLE = "SKYFORK_DOCS_SLOW"
CONDITIONS = {
    "root": (lambda: os.geteuid() == 0,
             "root (it installs into the system): run the pages as root to run it"),
    "minutes": (lambda: os.environ.get(SLOW_BLOCKS_VARIABLE) == "1",
                f"minutes (it builds Skyfork or runs a whole stage): set {SLOW_BLOCKS_VARIABLE}=1 to run it"),
}


class Block:
    def __init__(self, page, line, needs, setup, body):
        self.page, self.line, self.needs, self.setup, self.body = page, line, needs, setup, body

    def where(self):
        return f"{self.page}:{self.line}"


def blocks_of(page):
    lines = page.read_text().splitlines()
    found, i = [], 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        if not marker:
            i += 1
            continue
        needs = (marker.group(1) or "").split()
        setup = []
        i += 1
        if not marker.group(2):
            while i < len(lines) and lines[i].strip() != "-->":
                setup.append(lines[i])
                i += 1
            if i == len(lines):
                raise SystemExit(f"error: {page}: the runnable marker is never closed with -->")
            i += 1
        while i < len(lines) and not lines[i].strip():
            i += 1
        start = i + 1
        if i < len(lines) and lines[i].startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            body = lines[i + 1:end]
            i = end + 1
        elif i < len(lines) and lines[i].startswith("    "):
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
        else:
            raise SystemExit(f"error: {page}:{i + 1}: a runnable marker stands before no code block")
        found.append(Block(page, start, needs, setup, body))
    return found


def execute(script, folder):
    try:
        done = subprocess.run(["bash", "-c", script], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=BLOCK_TIMEOUT_SECONDS)
        return done.returncode, done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        return f"still running after {BLOCK_TIMEOUT_SECONDS} s", (expired.stdout or b"").decode(errors="replace")


def serve(script, folder):
    """Starts a server block, asks the address it prints for a page, stops it
    with Ctrl-C (SIGINT to its process group): (status, output)."""
    server = subprocess.Popen(["bash", "-c", script], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    lines, found = [], threading.Event()

    def read():
        for raw in server.stdout:
            lines.append(raw.decode(errors="replace").rstrip("\n"))
            if ADDRESS.search(lines[-1]):
                found.set()
        found.set()  # the server ended

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    status = 0
    try:
        found.wait(SERVER_START_SECONDS)
        address = next((m.group(0) for m in map(ADDRESS.search, lines) if m), None)
        if address is None:
            ended = server.poll()
            status = (f"ended with {ended} before printing an address" if ended is not None
                      else f"printed no address in {SERVER_START_SECONDS} s")
        else:
            try:
                with urllib.request.urlopen(address, timeout=SERVER_ANSWER_SECONDS) as answer:
                    if answer.status != 200:
                        status = f"answered {address} with {answer.status}"
            except OSError as error:
                status = f"did not answer {address}: {error}"
    finally:
        if server.poll() is None:
            os.killpg(server.pid, signal.SIGINT)
        try:
            ended = server.wait(SERVER_STOP_SECONDS)
            if status == 0 and ended != 0:
                status = f"ended with {ended} on Ctrl-C"
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
            if status == 0:
                status = f"still running {SERVER_STOP_SECONDS} s after Ctrl-C"
        reader.join(SERVER_STOP_SECONDS)
    return status, "\n".join(lines)


def run(block, folder):
    unmet = [CONDITIONS[need][1] for need in block.needs if need in CONDITIONS and not CONDITIONS[need][0]()]
    if unmet:
        print(f"held back {block.where()}: needs {'; '.join(unmet)}")
        return "held back"
    missing = [program for program in block.needs
               if program not in CONDITIONS and program != SERVER and shutil.which(program) is None]
    if missing:
        print(f"skipped {block.where()}: needs {' '.join(missing)}, which is not installed")
        return "skipped"
    script = "\n".join(["set -euo pipefail", *block.setup, *block.body, ""])
    started = time.monotonic()
    status, output = (serve if SERVER in block.needs else execute)(script, folder)
    if status == 0:
        print(f"ok {block.where()} ({time.monotonic() - started:.1f} s)")
        return "ok"
    print(f"FAILED {block.where()} (exit {status}):")
    for line in block.body:
        print(f"    $ {line}")
    for line in output.splitlines()[-SHOWN_OUTPUT_LINES:]:
        print(f"    | {line}")
    return "failed"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pages", nargs="+", type=pathlib.Path)
    parser.add_argument("--keep", action="store_true", help="keep each page's folder and say where it is")
    args = parser.parse_args()

    results = []
    for page in args.pages:
        blocks = blocks_of(page)
        if not blocks:
            print(f"FAILED {page}: no block is marked runnable")
            results.append("failed")
            continue
        folder = tempfile.mkdtemp(prefix="sf.", dir="/tmp")
        try:
            results += [run(block, folder) for block in blocks]
        finally:
            if args.keep:
                print(f"{page}: its blocks ran in {folder}")
            else:
                shutil.rmtree(folder, ignore_errors=True)
    counts = {kind: results.count(kind) for kind in ("ok", "skipped", "held back", "failed")}
    print(f"{counts['ok']} blocks ran, {counts['skipped']} skipped, {counts['failed']} failed, "
          f"{counts['held back']} held back")
    if counts["failed"]:
        return 1
    return 77 if counts["skipped"] else 0


if __name__ == "__main__":
    sys.exit(main())
