#!/usr/bin/env python3
"""A screen of the tests' own: an Xvfb on a display number that nothing else on the machine uses,
checked to be answered by that Xvfb alone, and a check that Wine's desktop process of a prefix
runs.

Other programs on the machine may run Xvfb servers too, some without the lock file that keeps a
display number taken. A client connects to the abstract socket "@/tmp/.X11-unix/X<n>" first and
to the file /tmp/.X11-unix/X<n> next, so a second server on a number in use steals neither: the
clients reach the first server, and Wine reports "Invalid window handle" and "The explorer
process failed to start". Here a number is taken only when no lock file, no socket file and no
abstract socket names it, and the server is kept only when both listening sockets of the number
are its own.

As a command:
  private_display.py start <state-dir> [WIDTHxHEIGHT]   starts the server, writes its display
                                                       number to <state-dir>/display and its
                                                       process id to <state-dir>/xvfb.pid
  private_display.py desktop                           exits 1, with the reason, unless Wine's
                                                       desktop process of $WINEPREFIX runs
"""
import os
import random
import subprocess
import sys
import time

LISTENING = 0x00010000


def listening_sockets():
    """{socket path (abstract ones with a leading "@"): {inode, ...}} of listening Unix sockets."""
    sockets = {}
    with open("/proc/net/unix", encoding="ascii") as table:
        next(table)
        for line in table:
            fields = line.split()
            if len(fields) >= 8 and int(fields[3], 16) & LISTENING:
                sockets.setdefault(fields[7], set()).add(fields[6])
    return sockets


def socket_inodes(pid):
    inodes = set()
    try:
        for descriptor in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
    except OSError:
        pass
    return inodes


def paths(number):
    return f"/tmp/.X11-unix/X{number}", f"@/tmp/.X11-unix/X{number}"


def free(number):
    path, abstract = paths(number)
    sockets = listening_sockets()
    return not (os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(path)
                or path in sockets or abstract in sockets)


def owned(number, pid):
    """Both sockets of the display listen, and only in the server `pid`."""
    sockets, ours = listening_sockets(), socket_inodes(pid)
    return all(name in sockets and sockets[name] <= ours for name in paths(number))


def start(size="1920x1080", attempts=20):
    """Starts an Xvfb of `size` on a display of its own: (display number, Popen)."""
    number = random.randrange(100, 30000)
    for _ in range(attempts):
        while not free(number):
            number += 1
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{size}x24",
                                   "-nolisten", "tcp"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.poll() is None:
            if owned(number, server.pid):
                return number, server
            time.sleep(0.05)
        if server.poll() is None:
            server.terminate()
            server.wait()
        number += 1
    raise RuntimeError(f"no display of our own after {attempts} attempts")


def desktop_running(prefix):
    """Whether Wine's desktop process (explorer.exe /desktop) of `prefix` runs."""
    wanted = b"WINEPREFIX=" + os.fsencode(prefix)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                command = file.read().lower()
            with open(f"/proc/{pid}/environ", "rb") as file:
                environment = file.read().split(b"\0")
        except OSError:
            continue
        if b"explorer.exe" in command and wanted in environment:
            return True
    return False


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "start":
        state = sys.argv[2]
        number, server = start(*sys.argv[3:4])
        with open(os.path.join(state, "xvfb.pid"), "w", encoding="ascii") as file:
            file.write(f"{server.pid}\n")
        with open(os.path.join(state, "display"), "w", encoding="ascii") as file:
            file.write(f"{number}\n")
        return 0
    if len(sys.argv) == 2 and sys.argv[1] == "desktop":
        prefix = os.environ["WINEPREFIX"]
        for _ in range(100):
            if desktop_running(prefix):
                return 0
            time.sleep(0.1)
        print(f"Wine's desktop process (explorer.exe) of {prefix} did not start on display "
              f"{os.environ.get('DISPLAY')}: the Windows tests cannot run", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
