"""What the test scripts that drive real programs share: checks that report every failure rather
than stop at the first, waiting for a condition, and processes that end with the test.

A script imports it after putting this folder on its path:
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
"""
import contextlib
import subprocess
import time

failures = []


def check(condition, what):
    """Records `what` as a failure unless `condition` holds; returns the condition."""
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}", flush=True)
    return condition


def finish(success):
    """The script's exit status: 1 after any failed check, else 0 with `success` printed."""
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print(success)
    return 0


def wait_until(what, predicate, timeout=20):
    """The first true value of `predicate`, asked every 0.1 s; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")


@contextlib.contextmanager
def started(command, **options):
    """A process for the length of the block, killed at its end if it still runs."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, **options)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
