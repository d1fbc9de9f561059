#!/usr/bin/env python3
"""Start-up time and memory of vantrel-desktop against a bare GTK + WebKitGTK program (the floor),
run as it is and with its web process in WebKit's sandbox (the sandboxed floor, "sboxed"), as
vantrel-desktop's web processes always run.

    run_startup_bench.py --ours EXE --floor EXE --cert CERT --key KEY [--runs N] [--detail]

bench/startup/run.sh builds both programs and calls this. The harness serves bench/startup/page
over https on 127.0.0.1:47445 (tests/e2e/serve_https.py), starts an Xvfb of its own and runs the
three programs in turn, N runs each in rotating order (none always goes first), every run with a
fresh temporary HOME and XDG folders. For each run it measures, from the outside:

  time     from just before exec to the page's own report that it has loaded: the page's onload
           handler fetches /loaded, and the server's request log, a FIFO read here (no polling
           delay), shows the request. "page requested" is when the page itself was asked for.
  PSS      two seconds after that load, the sum of Pss in /proc/PID/smaps_rollup over the program
           and all its descendants (WebKit's web and network processes and any helpers).
  dirty    the same sum of Private_Dirty: the memory the tree itself wrote to. Unlike PSS it
           does not depend on other programs mapping the same libraries (another WebKit program
           on the machine lowers everyone's PSS), nor on how much of those libraries the page
           cache holds (the kernel maps cached pages around each fault, and a reclaimer such as
           DAMON's pageout takes cold ones away).
  CPU      user + system time the tree has used by then.

It prints the medians (and means) per program and the ratios ours/floor and ours/sboxed, time
and PSS next to their targets; it asserts nothing. One unmeasured warm-up run of each goes first: besides the disk cache, the
first GTK program on a new X server pays for GL visual selection, which GDK then caches on the
root window (GDK_VISUALS) for every later one. Every process the harness started, and everything
those started, is ended by pid.
"""
import argparse
import ctypes
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PORT = 47445
HERE = Path(__file__).resolve().parent
SERVER = HERE.parent.parent / "tests" / "e2e" / "serve_https.py"
PAGE_URL = f"https://127.0.0.1:{PORT}/index.html"
LOADED_REQUEST = "GET /loaded"
SETTLE_SECONDS = 2.0
TIME_TARGET = 1.03
MEMORY_TARGET = 1.02
# What vantrel-desktop is compared with: the bare program, and the bare program sandboxed.
FLOORS = ("floor", "sboxed")
PR_SET_CHILD_SUBREAPER = 36
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


# --- processes -----------------------------------------------------------------------------------

def read_stat(pid):
    """(state, ppid, start time, CPU ticks used) of a process, or None once it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # The command name may contain spaces and parentheses; the fields after it do not.
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[1]), int(fields[19]), int(fields[11]) + int(fields[12])


def process_table():
    table = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            stat = read_stat(int(entry.name))
            if stat is not None:
                table[int(entry.name)] = stat
    return table


def descendants(root, table):
    """root and every live descendant of it, as {pid: start time}."""
    children = {}
    for pid, stat in table.items():
        children.setdefault(stat[1], []).append(pid)
    found, pending = {}, [root]
    while pending:
        pid = pending.pop()
        if pid in table and table[pid][0] != "Z":
            found[pid] = table[pid][2]
        pending.extend(children.get(pid, []))
    return found


def memory_kib(pid):
    """(PSS, private dirty) in KiB from smaps_rollup, or None if it cannot be read."""
    values = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, rest = line.partition(":")
            if key in ("Pss", "Private_Dirty"):
                values[key] = int(rest.split()[0])
    except (OSError, ValueError):
        return None
    if len(values) != 2:
        return None
    return values["Pss"], values["Private_Dirty"]


def command_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def end_processes(pids):
    """Ends the given {pid: start time}: SIGTERM, then SIGKILL after a grace period.

    A pid is signalled only while it still names the same process (same start time). The harness
    is a child subreaper, so processes orphaned on the way become its children and are reaped."""
    def alive():
        table = process_table()
        for pid in list(pids):
            stat = table.get(pid)
            if stat is None or stat[2] != pids[pid] or stat[0] == "Z":
                reap(pid)
                del pids[pid]
        return pids

    for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 3.0)):
        for pid in alive():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while alive() and time.monotonic() < deadline:
            time.sleep(0.02)
    if pids:
        print(f"warning: processes {sorted(pids)} did not end", file=sys.stderr)


def end_stray_children(keep):
    """Ends children of the harness other than `keep`: orphans a program left behind."""
    table = process_table()
    me = os.getpid()
    stray = {}
    for pid, stat in table.items():
        if stat[1] == me and pid not in keep:
            stray.update(descendants(pid, table))
            reap(pid)
    if stray:
        end_processes(stray)


# --- the server's request log --------------------------------------------------------------------

class RequestLog:
    """The read end of a FIFO that serve_https.py writes its request log to."""

    def __init__(self, path):
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        # A write end of our own keeps the FIFO from reporting end-of-file while the server starts.
        self.keep_open = os.open(path, os.O_WRONLY)
        self.pending = b""

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        now = time.monotonic()
        if not ready:
            return [], now
        try:
            self.pending += os.read(self.fd, 65536)
        except BlockingIOError:
            return [], now
        *lines, self.pending = self.pending.split(b"\n")
        return [line.decode(errors="replace") for line in lines], now

    def drain(self):
        while self._read(0)[0]:
            pass

    def wait_for(self, prefix, deadline, seen):
        """The monotonic time at which a line starting with `prefix` arrived, or None. Every line
        read on the way is added to `seen` as (arrival time, line)."""
        while True:
            lines, now = self._read(deadline - time.monotonic())
            seen += [(now, line) for line in lines]
            if any(line.startswith(prefix) for line in lines):
                return now
            if now >= deadline:
                return None

    def close(self):
        os.close(self.fd)
        os.close(self.keep_open)


# --- one run -------------------------------------------------------------------------------------

def fresh_environment(scratch, display):
    env = {key: os.environ[key] for key in ("PATH", "LANG", "LC_ALL", "TZ") if key in os.environ}
    folders = {
        "HOME": "home",
        "XDG_CONFIG_HOME": "config",
        "XDG_DATA_HOME": "data",
        "XDG_CACHE_HOME": "cache",
        "XDG_STATE_HOME": "state",
        "XDG_RUNTIME_DIR": "runtime",
    }
    for key, name in folders.items():
        path = scratch / name
        path.mkdir(mode=0o700)
        env[key] = str(path)
    env["DISPLAY"] = display
    env["GDK_BACKEND"] = "x11"
    return env


class Sample:
    """One run: seconds from exec to the page's request and to its load report, and per process
    of the tree (pid, name, PSS KiB, private dirty KiB, CPU seconds)."""

    def __init__(self, seconds, first_request, processes, unreadable):
        self.seconds = seconds
        self.first_request = first_request
        self.processes = processes
        self.unreadable = unreadable
        self.pss_kib = sum(process[2] for process in processes)
        self.dirty_kib = sum(process[3] for process in processes)
        self.cpu_seconds = sum(process[4] for process in processes)


def run_once(argv, display, log, timeout, keep):
    scratch = Path(tempfile.mkdtemp(prefix="vantrel-startup-"))
    errors = open(scratch / "stderr.txt", "w+")
    process = None
    try:
        env = fresh_environment(scratch, display)
        log.drain()
        requests = []
        start = time.monotonic()
        process = subprocess.Popen(argv, env=env, cwd=scratch / "home", stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        loaded = log.wait_for(LOADED_REQUEST, start + timeout, requests)
        if loaded is None:
            errors.seek(0)
            state = "still running" if process.poll() is None else f"exit {process.returncode}"
            raise RuntimeError(f"{argv[0]}: no {LOADED_REQUEST} within {timeout} s ({state}); "
                               f"requests: {[line for _, line in requests]}; "
                               f"stderr:\n{errors.read()[-2000:]}")
        time.sleep(max(0.0, loaded + SETTLE_SECONDS - time.monotonic()))
        table = process_table()
        processes, unreadable = [], []
        for pid in descendants(process.pid, table):
            memory = memory_kib(pid)
            if memory is None:
                unreadable.append(pid)
            else:
                processes.append((pid, command_name(pid), *memory, table[pid][3] / CLOCK_TICKS))
        # The first request of a run is the page itself.
        return Sample(loaded - start, requests[0][0] - start, processes, unreadable)
    finally:
        if process is not None:
            end_processes(descendants(process.pid, process_table()))
            process.wait()
            end_stray_children(keep)
        errors.close()
        shutil.rmtree(scratch, ignore_errors=True)


# --- the whole benchmark -------------------------------------------------------------------------

def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], 10)
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            os.close(read_end)
            xvfb.kill()
            xvfb.wait()
            raise RuntimeError("Xvfb did not report a display")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def start_server(work, cert, key):
    # The server's own messages go to a file: a pipe nobody reads could fill and stall it.
    errors = open(work / "server.txt", "w+")
    server = subprocess.Popen([sys.executable, str(SERVER), "--root", str(HERE / "page"), "--port",
                               str(PORT), "--cert", cert, "--key", key, "--log",
                               str(work / "requests.fifo")],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
    deadline = time.monotonic() + 10
    while server.poll() is None and time.monotonic() < deadline:
        if (work / "server.txt").read_text().startswith("serving"):
            return server
        time.sleep(0.05)
    server.kill()
    server.wait()
    errors.seek(0)
    raise RuntimeError(f"serve_https.py did not start: {errors.read()}")


def describe_run(label, index, sample):
    by_name = {}
    for _, name, pss, dirty, _ in sample.processes:
        total = by_name.setdefault(name, [0, 0])
        total[0] += pss
        total[1] += dirty
    parts = ", ".join(f"{name} {pss / 1024:.1f}/{dirty / 1024:.1f}"
                      for name, (pss, dirty) in sorted(by_name.items()))
    note = f"  (unreadable: {sample.unreadable})" if sample.unreadable else ""
    print(f"  {label:<6} run {index + 1:>2}: {sample.seconds * 1000:7.1f} ms (page requested at "
          f"{sample.first_request * 1000:6.1f} ms)  PSS {sample.pss_kib / 1024:6.1f} MB  "
          f"dirty {sample.dirty_kib / 1024:6.1f} MB  CPU {sample.cpu_seconds:5.2f} s  "
          f"[PSS/dirty MB: {parts}]{note}")


def print_summary(samples, loads):
    columns = [  # heading, unit, value of one sample
        ("time to load", "ms", lambda s: s.seconds * 1000),
        ("page requested", "ms", lambda s: s.first_request * 1000),
        ("tree PSS", "MB", lambda s: s.pss_kib / 1024),
        ("tree dirty", "MB", lambda s: s.dirty_kib / 1024),
        ("tree CPU", "s", lambda s: s.cpu_seconds),
    ]
    print(f"load average: {loads[0][0]:.2f} {loads[0][1]:.2f} {loads[0][2]:.2f} before, "
          f"{loads[1][0]:.2f} {loads[1][1]:.2f} {loads[1][2]:.2f} after")
    print(" " * 14 + "".join(f"{heading:>16}" for heading, _, _ in columns) + "   time range")
    ratios = {}
    for statistic in (statistics.median, statistics.mean):
        figures = {name: [statistic(value(s) for s in runs) for _, _, value in columns]
                   for name, runs in samples.items()}
        for name, row in figures.items():
            cells = "".join(f"{figure:>13.{2 if unit == 's' else 1}f} {unit:<2}"
                            for figure, (_, unit, _) in zip(row, columns))
            times = sorted(s.seconds * 1000 for s in samples[name])
            print(f"{name:<7}{statistic.__name__:<7}{cells}   {times[0]:.0f}..{times[-1]:.0f} ms")
        for floor in FLOORS:
            ratios[statistic, floor] = [ours / base for ours, base in
                                        zip(figures["ours"], figures[floor])]
            print(f"{'/' + floor:<7}{statistic.__name__:<7}" +
                  "".join(f"{ratio:>15.3f}x" for ratio in ratios[statistic, floor]))
    for floor in FLOORS:
        median = ratios[statistics.median, floor]
        print(f"time   ours/{floor:<6} {median[0]:.3f}x  (median; target <= {TIME_TARGET:.2f}x)")
        print(f"memory ours/{floor:<6} {median[2]:.3f}x  (median PSS; target <= "
              f"{MEMORY_TARGET:.2f}x)")
    # NOTE: the web process's memory two seconds after a load comes in two modes about 9 MB apart
    # (an extra 1280 x 820 paint buffer or not), for either program; with few runs the median can
    # sit in different modes for the two, and the mean is then the steadier comparison.


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ours", required=True, help="vantrel-desktop built for port 47445")
    parser.add_argument("--floor", required=True, help="bare_webview")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--runs", type=int, default=7, help="measured runs of each (default 7)")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs of each first")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for a load")
    parser.add_argument("--detail", action="store_true", help="print every run, with memory per process")
    args = parser.parse_args()

    floor = [str(Path(args.floor).resolve()), PAGE_URL, str(Path(args.cert).resolve())]
    programs = {
        "ours": [str(Path(args.ours).resolve())],
        "floor": floor,
        "sboxed": floor + ["--sandbox"],
    }
    # Orphans of a program come to us, so that none outlives the benchmark unnoticed.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    work = Path(tempfile.mkdtemp(prefix="vantrel-startup-bench-"))
    log = RequestLog(work / "requests.fifo")
    server = xvfb = None
    samples = {name: [] for name in programs}
    try:
        server = start_server(work, args.cert, args.key)
        xvfb, display = start_xvfb()
        keep = {server.pid, xvfb.pid}
        loads = [os.getloadavg()]
        print(f"{args.runs} runs each after {args.warmup} warm-up, rotating order, Xvfb {display}")
        names = list(programs)
        for index in range(args.warmup + args.runs):
            order = names[index % len(names):] + names[:index % len(names)]
            for name in order:
                sample = run_once(programs[name], display, log, args.timeout, keep)
                if index >= args.warmup:
                    samples[name].append(sample)
                    if args.detail:
                        describe_run(name, index - args.warmup, sample)
        loads.append(os.getloadavg())
    finally:
        for process in (xvfb, server):
            if process is not None:
                end_processes(descendants(process.pid, process_table()))
                process.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)
    print_summary(samples, loads)


if __name__ == "__main__":
    main()
