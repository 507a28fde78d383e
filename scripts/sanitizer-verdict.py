#!/usr/bin/env python3
"""Runs one sanitized program (a test binary, with every program it starts) and gives the
verdict of its sanitizer reports.

Usage: sanitizer-verdict.py --ours DIR [--ours DIR ...] PROGRAM [ARGS...]

Every sanitizer report of the program and of its children goes to a folder of its own
(log_path) instead of their output. Afterwards:
- any report other than a leak report (AddressSanitizer, UBSan) fails the run;
- a leak fails the run only when our own code called the allocator: the first frame of its
  allocation stack outside the sanitizer runtime lies in a binary under an --ours folder.
  Memory that a system library allocates for itself (a GL driver's configuration list, glib's
  load-time tables, libdbus's buffers) is listed but does not fail the run, whatever the
  library and its version.

Why only the first frame: the sanitizer walks allocation stacks by frame pointers (the fast
unwinder; the exact one would slow every allocation many times over). Our code keeps frame
pointers, system libraries mostly do not, so past a library's frame the walk may skip any number
of frames and land in our code (main, say), while the caller of the allocator is always exact.

Leaks no longer change exit codes (exitcode=0), so a program the tests start and expect to exit
with 0 still does; its reports land in the same folder and are judged here. The exit code is the
program's own when that is not 0, else 1 for a failing verdict.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

RUNTIME = re.compile(r"^lib(asan|ubsan|lsan)\.so")
FRAME = re.compile(r"^\s*#\d+ .*\{module=(?P<module>[^}]*)\}\s*$")
LEAK_BLOCK = re.compile(r"^(Direct|Indirect) leak of ")
# Every report but a leak report: memory errors, undefined behaviour, the sanitizer's own failure
# (LeakSanitizer cannot run under a debugger, for one).
FAULT = re.compile(r"ERROR: (?!LeakSanitizer: detected memory leaks)|runtime error:|"
                   r"encountered a fatal error")
STACK_FORMAT = "    #%n %p %F %L {module=%m}"


def sanitizer_options(log_prefix):
    """The options the run adds to those the caller set."""
    return f"log_path={log_prefix}:log_exe_name=1:exitcode=0:stack_trace_format='{STACK_FORMAT}'"


def is_ours(module, ours):
    path = os.path.realpath(module) if module else ""
    return any(path.startswith(folder + os.sep) for folder in ours)


def leak_blocks(text):
    """The blocks of a leak report: a header line and its stack lines."""
    blocks = []
    current = None
    for line in text.splitlines():
        if LEAK_BLOCK.match(line):
            current = [line]
            blocks.append(current)
        elif current is not None and FRAME.match(line):
            current.append(line)
        else:
            current = None
    return blocks


def caller_of_allocator(block):
    """The first frame outside the sanitizer runtime: (line, module), or None."""
    for line in block[1:]:
        module = FRAME.match(line).group("module")
        if not RUNTIME.match(os.path.basename(module)):
            return line, module
    return None


def judge(text, ours):
    """Returns (failing, notes): whether a report fails the run, and what to print."""
    if FAULT.search(text):
        return True, [text.rstrip()]
    if "ERROR: LeakSanitizer:" not in text:
        # Warnings only: shown, as on the program's own output.
        return False, [text.rstrip()]
    notes = []
    failing = False
    for block in leak_blocks(text):
        caller = caller_of_allocator(block)
        if caller and is_ours(caller[1], ours):
            failing = True
            notes.append("\n".join(block))
        else:
            where = caller[0].strip() if caller else "no frame outside the sanitizer"
            notes.append(f"not our code's leak: {block[0].rstrip(':')}, called by {where}")
    if not notes:
        # A leak report whose stacks this script cannot read: never pass it silently.
        return True, [text.rstrip()]
    return failing, notes


def verdict(log_dir, ours):
    """Judges every report in log_dir; returns whether any fails, and prints them."""
    failing = False
    for name in sorted(os.listdir(log_dir)):
        with open(os.path.join(log_dir, name), errors="replace") as report:
            text = report.read()
        bad, notes = judge(text, ours)
        failing = failing or bad
        # The file is named after the program and its process id.
        print(f"== sanitizer report {name.split('.', 1)[-1]}"
              f"{': fails the run' if bad else ': no fault of ours'}", file=sys.stderr)
        for note in notes:
            print(note, file=sys.stderr)
    return failing


def main(argv):
    ours = []
    while len(argv) >= 2 and argv[0] == "--ours":
        ours.append(os.path.realpath(argv[1]))
        argv = argv[2:]
    if not ours or not argv:
        print(__doc__, file=sys.stderr)
        return 2
    log_dir = tempfile.mkdtemp(prefix="sanitizer-reports.")
    try:
        env = dict(os.environ)
        added = sanitizer_options(os.path.join(log_dir, "report"))
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), added]))
        child = subprocess.Popen(argv, env=env)
        # CTest stops a test that runs over its time with SIGTERM or SIGINT: pass it on.
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, lambda s, _f: child.send_signal(s))
        rc = child.wait()
        failing = verdict(log_dir, ours)
    finally:
        shutil.rmtree(log_dir, ignore_errors=True)
    if rc < 0:
        return 128 - rc
    if rc != 0:
        return rc
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
