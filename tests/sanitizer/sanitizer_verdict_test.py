#!/usr/bin/env python3
"""The sanitizer verdict (scripts/sanitizer-verdict.py) fails a run for a leak of our code, in
the program or in one it starts, and for any other sanitizer report; a leak a system library
made for itself is listed and passes.

Usage: sanitizer_verdict_test.py VERDICT_SCRIPT LEAK_PROBE BUILD_DIR
"""

import importlib.util
import os
import subprocess
import sys
import unittest

VERDICT, PROBE, BUILD = (os.path.realpath(a) for a in sys.argv[1:4])

spec = importlib.util.spec_from_file_location("verdict", VERDICT)
verdict = importlib.util.module_from_spec(spec)
spec.loader.exec_module(verdict)


def frame(n, function, module):
    return f"    #{n} 0x7f0000001000 in {function} (x+0x1) {{module={module}}}"


def leak(*frames, kind="Direct"):
    lines = ["=================================================================",
             "==42==ERROR: LeakSanitizer: detected memory leaks", "",
             f"{kind} leak of 128 byte(s) in 1 object(s) allocated from:"]
    lines += [frame(i, f, m) for i, (f, m) in enumerate(frames)]
    lines += ["", "SUMMARY: AddressSanitizer: 128 byte(s) leaked in 1 allocation(s)."]
    return "\n".join(lines) + "\n"


ASAN = "/usr/lib/x86_64-linux-gnu/libasan.so.8"
OURS = os.path.join(BUILD, "bin", "tests_x11")
GL = "/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0"
QT = "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6"


class Reports(unittest.TestCase):
    """Reports as the sanitizer writes them, and whether each fails the run."""

    ROWS = [
        ("our code calls new", leak(("operator new", ASAN), ("sw::Foo::make", OURS)), True),
        ("an indirect leak of ours",
         leak(("malloc", ASAN), ("sw::Foo::grow", OURS), kind="Indirect"), True),
        # The fast unwinder may skip from a driver's frame straight to main: the caller of the
        # allocator is what counts.
        ("a GL driver's own list, with main further up",
         leak(("realloc", ASAN), ("glXChooseFBConfig", GL), ("QOpenGLContext::create", QT),
              ("main", OURS)), False),
        ("a library thread's own buffer", leak(("malloc", ASAN), ("dbus_realloc", "/lib/libdbus-1.so.3"),
                                               ("start_thread", "/lib/libc.so.6")), False),
        ("a leak whose frames name no module", leak(("malloc", ASAN), ("??", "")), False),
        ("a memory error",
         "==42==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n" +
         frame(0, "sw::Foo::use", OURS) + "\n", True),
        ("undefined behaviour", "src/core/Foo.cpp:3:5: runtime error: signed integer overflow\n",
         True),
        ("the leak check could not run",
         "==42==LeakSanitizer has encountered a fatal error.\n", True),
        ("a leak report without readable stacks",
         "==42==ERROR: LeakSanitizer: detected memory leaks\nsomething else\n", True),
        ("a warning only", "==42==WARNING: ASan is ignoring requested __asan_handle_no_return\n",
         False),
    ]

    def test_each_report(self):
        for name, text, failing in self.ROWS:
            with self.subTest(name):
                self.assertEqual(verdict.judge(text, [BUILD])[0], failing)


class Runs(unittest.TestCase):
    """A real sanitized program run through the verdict."""

    ROWS = [
        ("no leak", "none", 0, ""),
        ("a leak of ours", "ours", 1, "leakFromOurCode"),
        ("a leak of ours in a program it starts", "child-ours", 1, "leakFromOurCode"),
        ("a leak of the C library's thread start", "library", 0, "not our code's leak"),
    ]

    def test_each_run(self):
        for name, mode, code, said in self.ROWS:
            with self.subTest(name):
                run = subprocess.run([VERDICT, "--ours", BUILD, PROBE, mode],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertIn(said, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
