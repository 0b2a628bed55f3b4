#!/usr/bin/env python3
"""Runs ctest once; a test that failed only because LeakSanitizer's tracer crashed at its exit runs once more.

LeakSanitizer stops the process's threads from a tracer thread at exit; on a loaded machine that tracer has
crashed while Qt's display thread was ending, after every assertion of the test had passed. That failure says
nothing about the test, so such a test (and only such a test) is run a second time, and its second result
counts. Any other failure fails at once.

usage: ctest-leak-tracer-retry.py <build dir> [ctest options...]
"""
import os
import re
import subprocess
import sys

# What the test's output holds when the tracer, not the test, failed: the test binary's summary says every test
# passed and none failed, and then LeakSanitizer gives up.
cTracerFailure = "LeakSanitizer has encountered a fatal error."
cAllPassed = re.compile(r"^\[  PASSED  \] \d+ tests?\.", re.M)
cAnyFailed = re.compile(r"^\[  FAILED  \]", re.M)


def outputs(log_path):
    """The output of each test in ctest's LastTest.log, by test name."""
    out = {}
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return out
    section = re.compile(r'^\d+/\d+ Test: (.+?)\n.*?^Output:\n-+\n(.*?)^<end of output>', re.M | re.S)
    for m in section.finditer(text):
        out[m.group(1)] = m.group(2)
    return out


def failed_tests(build):
    path = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    try:
        with open(path, encoding="utf-8") as f:
            return [line.strip().split(":", 1)[1] for line in f if ":" in line]
    except OSError:
        return []


def is_tracer_crash(output):
    return cTracerFailure in output and cAllPassed.search(output) and not cAnyFailed.search(output)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build, options = sys.argv[1], sys.argv[2:]
    ctest = ["ctest", "--test-dir", build] + options
    if subprocess.call(ctest) == 0:
        return 0
    failed = failed_tests(build)
    logs = outputs(os.path.join(build, "Testing", "Temporary", "LastTest.log"))
    if not failed:
        print("ctest failed without naming a failed test", file=sys.stderr)
        return 1
    others = [name for name in failed if not is_tracer_crash(logs.get(name, ""))]
    if others:
        print("\nfailed: " + ", ".join(others), file=sys.stderr)
        return 1
    print("\nLeakSanitizer's tracer crashed after these tests passed; they run once more: " + ", ".join(failed))
    pattern = "^(" + "|".join(re.escape(name) for name in failed) + ")$"
    return subprocess.call(ctest + ["-R", pattern])


if __name__ == "__main__":
    sys.exit(main())
