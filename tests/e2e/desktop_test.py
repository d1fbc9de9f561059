#!/usr/bin/env python3
"""End-to-end tests of vantrel-desktop: the real program in a real X server, real clicks.

    desktop_test.py [unittest arguments, for example NavigationTests]

Paths come from the environment (tests/e2e/CMakeLists.txt sets them):
    VANTREL_E2E_APP         the vantrel-desktop executable, built with the application address
                            https://127.0.0.1:47443/ and the test certificate trusted
    VANTREL_E2E_CERTIFICATE the folder holding that certificate (cert.pem, key.pem)

Every test class gets its own fixture: an Xvfb display, a temporary home with its own XDG folders,
the test site (tests/site) served over https on 127.0.0.1:47443 and a second origin on :47444,
each with a request log, and a recording default handler for http, https, mailto and tel that GIO
finds through mimeapps.list. Pages report what they observe with GET /log?ev=... requests, so the
server's request log is what the tests read.

The program's address is compiled in, so the port is fixed. To keep concurrent runs on one
machine apart (and to keep everything off the network), the whole run moves into a network
namespace of its own when `unshare` allows it; there 127.0.0.1 is the only address there is.
It gets a mount namespace of its own too, with a folder of X sockets of its own: see
enter_own_namespaces().
"""
import collections
import contextlib
import ctypes
import ctypes.util
import fcntl
import json
import os
import re
import resource
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from checking import wait_until  # noqa: E402  (its 20 s default is PATIENCE below)
SITE = os.path.join(os.path.dirname(HERE), "site")
SERVER = os.path.join(HERE, "serve_https.py")
# The identifier a build for the address https://127.0.0.1:47443/ runs under, which names its
# profile folders; a build for the real address runs under the product's.
APP_IDENTIFIER = "com.vantrel.desktop.at-127-0-0-1-47443"
PRODUCT_IDENTIFIER = "com.vantrel.desktop"
APP_PORT = 47443
OTHER_PORT = 47444  # a second origin on the same host, for frames
SCREEN = (1920, 1080)
WINDOW_SIZE = (1280, 820)
MINIMUM_SIZE = (900, 600)

# How long the tests wait for something that should happen, and how long they give something
# that should not happen (a hand-off, a report) to show up anyway.
PATIENCE = 20.0
QUIET_PERIOD = 2.0
# Every test method ends within this time, cleaned up, whatever happens inside it.
TEST_TIME_LIMIT = 120


def app_path():
    path = os.environ.get("VANTREL_E2E_APP", "")
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"VANTREL_E2E_APP is not an executable: {path!r}")
    return path


# Processes ----------------------------------------------------------------------------------

# Every process spawn() started and every temporary folder, so that a terminated run can still
# end and remove them (stop_all()).
STARTED = []
FOLDERS = []


def temporary_folder(stack):
    folder = tempfile.mkdtemp(prefix="vantrel-e2e-")
    FOLDERS.append(folder)
    stack.callback(shutil.rmtree, folder, ignore_errors=True)
    return folder


def spawn(args, env=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs):
    """Starts a process as the leader of a process group of its own, so that stop() reaches
    whatever it starts in turn."""
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=stderr, start_new_session=True, **kwargs)
    STARTED.append(process)
    return process


def group_members(pgid):
    """Process ids of the processes still in the group `pgid`, the leader included."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid:
            members.append(int(entry))
    return members


def stop(process, grace=3.0):
    """Ends a process started by spawn() and everything left in its process group.

    Signals go to the group only while its leader is not reaped: a process id, and so the group
    id, cannot be reused before that. Members left afterwards are found by their group id, which
    stays ours as long as any of them exists, and are ended one by one.
    """
    pgid = process.pid
    if process.returncode is None:
        try:
            os.killpg(pgid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            os.killpg(pgid, signal.SIGKILL)
            process.wait()
    deadline = time.monotonic() + grace
    while group_members(pgid) and time.monotonic() < deadline:
        time.sleep(0.1)
    for pid in group_members(pgid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def stop_all(signum=None, frame=None):
    """Ends every process the run started, newest first. As a signal handler it then ends the
    run: unittest would treat the exception of an ordinary exit as a test error and go on."""
    for process in reversed(STARTED):
        stop(process, grace=1.0)
    if signum is not None:
        for folder in FOLDERS:
            shutil.rmtree(folder, ignore_errors=True)
        os._exit(128 + signum)


# X11 ----------------------------------------------------------------------------------------

def start_xvfb(stack):
    """Starts Xvfb on a display number it picks itself; returns the display name."""
    read_end, write_end = os.pipe()
    process = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,))
    stack.callback(stop, process)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()  # written once the server accepts connections
    if not number.isdigit():
        raise RuntimeError(f"Xvfb did not start (exit status {process.poll()})")
    return f":{number}"


class XDisplay:
    """The few X requests the tests make, through xdotool, xwininfo and ImageMagick."""

    def __init__(self, name):
        self.name = name
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": name}

    def run(self, *args, check=True):
        done = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {done.stderr.strip()}")
        return done

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check).stdout

    def visible_windows(self, pid):
        """Ids of the mapped top-level windows of process `pid` (by _NET_WM_PID).

        xdotool abandons its whole search, printing nothing, when a window it is looking at
        goes away meanwhile (an X error, BadWindow), as the short-lived windows of a program
        starting or closing do; such a search is repeated. A search that finds nothing ends
        with status 1 and no error."""
        for _ in range(50):
            done = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
            if "X Error" not in done.stderr:
                return [int(line) for line in done.stdout.split()]
        raise AssertionError(f"xdotool search kept failing: {done.stderr.strip()}")

    def geometry(self, window):
        """(x, y, width, height, map state) of a window, in root coordinates."""
        out = self.run("xwininfo", "-id", str(window)).stdout
        value = lambda label: re.search(rf"{label}:\s+(\S+)", out).group(1)
        return (int(value("Absolute upper-left X")), int(value("Absolute upper-left Y")),
                int(value("Width")), int(value("Height")), value("Map State"))

    def click(self, window, point, modifier=None):
        """A real click of the primary button at `point`, in the window's client coordinates."""
        move = ["mousemove", "--window", str(window), str(point[0]), str(point[1]), "click", "1"]
        if modifier:
            self.xdotool("keydown", modifier, *move, "keyup", modifier)
        else:
            self.xdotool(*move)

    def colours(self, window, path):
        """The number of distinct colours in a screenshot of the window."""
        self.run("import", "-display", self.name, "-window", str(window), path)
        return int(self.run("convert", path, "-format", "%k", "info:").stdout)

    def request_close(self, window):
        """Asks a window to close as a window manager does: WM_DELETE_WINDOW, which GTK turns
        into delete-event. (xdotool's windowclose destroys the X window behind GTK's back
        instead, which is not how a user closes a window.)"""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):  # XEvent: 24 longs
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.name.encode())
        if not display:
            raise AssertionError(f"cannot open display {self.name}")
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                raise AssertionError("XSendEvent failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)


def assert_reached_through_socket_file(display):
    """Web processes in WebKit's sandbox have a network namespace of their own and reach X only
    through the server's socket file: the display that file leads to must be this one, which a
    mark on its root window tells from any other server of the same number. Only where the run has
    namespaces of its own (enter_own_namespaces) can the socket file be its own, and can a client
    be kept off the abstract socket, in a network namespace of its own."""
    if not os.environ.get("VANTREL_E2E_NETNS"):
        return
    mark = f"{os.getpid()}-{time.monotonic_ns()}"
    display.run("xprop", "-root", "-f", "VANTREL_E2E_SCREEN", "8s", "-set", "VANTREL_E2E_SCREEN",
                mark)
    seen = subprocess.run(["unshare", "--net", "xprop", "-root", "VANTREL_E2E_SCREEN"],
                          env=display.env, capture_output=True, text=True, timeout=30)
    if f'"{mark}"' not in seen.stdout:
        raise RuntimeError(f"display {display.name} is not what its socket file leads to, where "
                           f"sandboxed web processes reach X: {seen.stdout}{seen.stderr}".strip())


# The test site's servers ----------------------------------------------------------------------

class RequestLog:
    """The request log of one serve_https.py instance, read from a mark onwards."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def mark(self):
        self.offset = os.path.getsize(self.path)

    def requests(self):
        """The requests since the mark, as "METHOD PATH" strings."""
        with open(self.path, encoding="utf-8", errors="replace") as log:
            log.seek(self.offset)
            text = log.read()
        return text.splitlines()[: text.count("\n")]  # complete lines only

    def page_requests(self):
        """Requests other than the pages' own reports."""
        return [line for line in self.requests() if not re.match(r"\S+ /log\?", line)]

    def events(self):
        """The pages' reports since the mark, each a dict of its query fields."""
        found = []
        for line in self.requests():
            _, _, target = line.partition(" ")
            url = urllib.parse.urlsplit(target)
            if url.path == "/log":
                fields = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
                fields["method"] = line.split(" ", 1)[0]
                found.append(fields)
        return found

    def find(self, **match):
        return [e for e in self.events() if all(e.get(k) == v for k, v in match.items())]

    def wait_for(self, timeout=PATIENCE, **match):
        """The first report with the given fields; fails when none comes in time."""
        description = " ".join(f"{k}={v}" for k, v in match.items())
        return wait_until(f"a report {description}", lambda: self.find(**match)[:1],
                          timeout)[0]


def start_server(stack, folder, port, log_path):
    certificate = os.environ.get("VANTREL_E2E_CERTIFICATE", "")
    with open(os.path.join(folder, f"server-{port}.err"), "w") as stderr:
        process = spawn([sys.executable, SERVER, "--root", SITE, "--port", str(port),
                         "--cert", os.path.join(certificate, "cert.pem"),
                         "--key", os.path.join(certificate, "key.pem"), "--log", log_path],
                        stderr=stderr)
    stack.callback(stop, process)

    def listening():
        if process.poll() is not None:
            with open(os.path.join(folder, f"server-{port}.err")) as err:
                raise RuntimeError(f"the test server on port {port} ended: {err.read()}")
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", port)) == 0
    wait_until(f"the test server on port {port}", listening, timeout=10)
    log = RequestLog(log_path)
    log.server = process
    return log


# The recording default handler ----------------------------------------------------------------

HANDLED_SCHEMES = ("http", "https", "mailto", "tel")


def install_recording_handler(folder, data_home, config_home):
    """Makes a script the desktop's default handler for HANDLED_SCHEMES; it appends each argument
    it is started with to a record, NUL-terminated. Returns the record's path."""
    record = os.path.join(folder, "handed-off")
    script = os.path.join(folder, "record-handler.sh")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\nfor uri; do printf "%s\\0" "$uri" >> "{record}"; done\n')
    os.chmod(script, 0o755)
    applications = os.path.join(data_home, "applications")
    os.makedirs(applications)
    mime_types = "".join(f"x-scheme-handler/{s};" for s in HANDLED_SCHEMES)
    with open(os.path.join(applications, "vantrel-e2e-recorder.desktop"), "w") as out:
        out.write(textwrap.dedent(f"""\
            [Desktop Entry]
            Type=Application
            Name=Recording handler
            Exec={script} %u
            NoDisplay=true
            MimeType={mime_types}
            """))
    with open(os.path.join(config_home, "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\n")
        for scheme in HANDLED_SCHEMES:
            out.write(f"x-scheme-handler/{scheme}=vantrel-e2e-recorder.desktop\n")
    return record


class Desktop:
    """One fixture: display, home, servers and default handler. Cleans up through `stack`."""

    def __init__(self, stack):
        self.folder = temporary_folder(stack)
        path = lambda *parts: os.path.join(self.folder, *parts)
        self.home = path("home")
        self.data_home = path("home", ".local", "share")
        self.cache_home = path("home", ".cache")
        self.config_home = path("home", ".config")
        self.downloads = path("home", "Downloads")
        self.runtime = path("runtime")
        for folder in (self.data_home, self.cache_home, self.config_home, self.runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(self.config_home, "user-dirs.dirs"), "w") as out:
            out.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        self.record = install_recording_handler(self.folder, self.data_home, self.config_home)

        self.stack = stack
        self.display = XDisplay(start_xvfb(stack))
        assert_reached_through_socket_file(self.display)
        self.log = start_server(stack, self.folder, APP_PORT, path("requests.log"))
        self.other_log = start_server(stack, self.folder, OTHER_PORT, path("other-requests.log"))
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display.name,
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_RUNTIME_DIR": self.runtime,
            "GIO_USE_VFS": "local",
            "NO_AT_BRIDGE": "1",  # no accessibility bus to look for
        }

    def stop_app_server(self):
        """Takes the application's server away: nothing listens on its port any more."""
        stop(self.log.server)

    def start_app_server(self):
        """Starts the application's server again, logging to the same request log."""
        if self.log.server.poll() is None:
            return
        self.log.server = start_server(self.stack, self.folder, APP_PORT, self.log.path).server

    def handed_off(self):
        """Everything the default handler has been started with, in order."""
        try:
            with open(self.record, "rb") as record:
                data = record.read().decode()
        except FileNotFoundError:
            return []
        return data.split("\0")[:-1]

    def reset(self):
        """Forgets what earlier tests left: the record, the logs and the program's profile
        (whose HTTP cache would otherwise answer requests that the tests expect to see)."""
        self.apps = []
        if os.path.exists(self.record):
            os.remove(self.record)
        for folder in [os.path.join(home, name) for home in (self.data_home, self.cache_home)
                       for name in (APP_IDENTIFIER, PRODUCT_IDENTIFIER)] + [self.downloads]:
            shutil.rmtree(folder, ignore_errors=True)
        self.log.mark()
        self.other_log.mark()


class App:
    """One run of vantrel-desktop on the fixture's display."""

    def __init__(self, desktop, stack, env=None, program=None):
        self.desktop = desktop
        self.display = desktop.display
        self.stderr_path = os.path.join(desktop.folder, f"app-{time.monotonic_ns()}.err")
        with open(self.stderr_path, "w") as stderr:
            self.process = spawn([program or app_path()], env=env or desktop.env, stderr=stderr)
        stack.callback(stop, self.process)
        desktop.apps.append(self)
        self.window = wait_until("the window", self._only_window)
        self.layout = {}

    def _only_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"vantrel-desktop ended with {self.process.returncode}: "
                                 f"{self.stderr()}")
        windows = self.display.visible_windows(self.process.pid)
        return windows[0] if len(windows) == 1 else None

    def stderr(self):
        with open(self.stderr_path) as err:
            return err.read()

    def windows(self):
        return self.display.visible_windows(self.process.pid)

    def loaded(self, page, timeout=PATIENCE, **match):
        """Waits for `page` to report that it loaded; remembers where its targets are."""
        event = self.desktop.log.wait_for(timeout, ev="loaded", page=page, **match)
        self.layout = json.loads(event["layout"])
        return event

    def click(self, target, modifier=None):
        self.display.click(self.window, self.layout[target], modifier)

    def open_page(self, link, page):
        """From the start page, follows a link to another test page and waits for it."""
        self.loaded("index")
        self.click(link)
        return self.loaded(page)

    def assert_still_shows(self, test, event, after=""):
        """The document that sent `event` is still the one shown: a click on its "alive?" button
        answers with the same document id, and it was never hidden."""
        log = self.desktop.log
        doc = event["doc"]
        context = f" after clicking {after}" if after else ""
        before = len(log.find(ev="alive", doc=doc))
        self.click("alive")
        wait_until(f"an answer from the {event['page']} page (document {doc}){context}",
                   lambda: len(log.find(ev="alive", doc=doc)) > before, timeout=10)
        test.assertEqual(log.find(ev="pagehide", doc=doc), [],
                         f"the {event['page']} page was unloaded{context}")

    def focus(self):
        """Gives the window the keyboard, as a window manager does when the user activates it."""
        self.display.xdotool("windowfocus", "--sync", str(self.window))

    def key(self, *keys):
        """Presses keys (xdotool names, such as "ctrl+r") in the window, one after the other."""
        self.focus()
        self.display.xdotool("key", "--delay", "100", *keys)

    def page_text(self):
        """The text of the page shown, as a user gets it: Ctrl+A, Ctrl+C, then the clipboard."""
        self.key("ctrl+a", "ctrl+c")
        done = self.display.run("xclip", "-selection", "clipboard", "-o", check=False)
        return done.stdout if done.returncode == 0 else ""

    def close(self):
        """Closes the window as a user does and returns the exit status."""
        self.display.request_close(self.window)
        try:
            return self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            raise AssertionError("vantrel-desktop did not end after its window was closed")


def toolkit_complaints(stderr):
    """The warnings and criticals that GLib-based libraries print, such as
    "(vantrel-desktop:123): Gtk-CRITICAL **: ...: assertion ... failed"."""
    return re.findall(r"^.*\b[\w-]+-(?:CRITICAL|WARNING) \*\*.*$", stderr, re.MULTILINE)


def navigation_sockets(desktop):
    """The navigation servers' sockets in the fixture's runtime folder."""
    found = []
    for folder, _, files in os.walk(desktop.runtime):
        found += [os.path.join(folder, name) for name in files if name.startswith("navigation-")]
    return found


class TimeLimit:
    """Turns an overlong test into a failure, so that its clean-up still runs."""

    def __init__(self, seconds):
        self.seconds = seconds

    def __enter__(self):
        def expire(signum, frame):
            raise TimeoutError(f"the test took longer than {self.seconds} s")
        self.previous = signal.signal(signal.SIGALRM, expire)
        signal.alarm(self.seconds)

    def __exit__(self, *exc):
        signal.alarm(0)
        signal.signal(signal.SIGALRM, self.previous)


class DesktopCase(unittest.TestCase):
    """A class of tests sharing one Desktop fixture; each test starts the program anew."""

    @classmethod
    def setUpClass(cls):
        app_path()
        cls.stack = contextlib.ExitStack()
        try:
            with TimeLimit(60):
                cls.desktop = Desktop(cls.stack)
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def setUp(self):
        self.stack = self.enterContext(contextlib.ExitStack())
        self.enterContext(TimeLimit(getattr(self, "TIME_LIMIT", TEST_TIME_LIMIT)))
        self.desktop.reset()

    def tearDown(self):
        # Refused navigations in the tests lead to the second server's /refused/ paths: nothing
        # of them may ever reach it.
        refused = [r for r in self.desktop.other_log.requests() if " /refused/" in r]
        self.assertEqual(refused, [], "a refused navigation sent its request")
        # GTK, GLib and WebKit report misuse on standard error without failing: none may appear.
        for app in self.desktop.apps:
            self.assertEqual(toolkit_complaints(app.stderr()), [], app.stderr())
        # Every run removed its navigation socket, however it ended, except a run that the test
        # killed or that ended in a fatal report (the next start sweeps those).
        apps = self.desktop.apps
        if apps and all(app.process.returncode == 0 for app in apps):
            self.assertEqual(navigation_sockets(self.desktop), [])

    def start_app(self):
        return App(self.desktop, self.stack)

    def assert_handed_off(self, expected):
        """The handler received exactly `expected`, in order, and nothing more after a while."""
        wait_until(f"hand-offs {expected}",
                   lambda: len(self.desktop.handed_off()) >= len(expected))
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop.handed_off(), expected)

    def assert_nothing_handed_off(self):
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop.handed_off(), [])


# The tests -------------------------------------------------------------------------------------

class WindowTests(DesktopCase):

    def test_window_geometry_title_minimum_size_and_first_request(self):
        app = self.start_app()
        display = self.desktop.display
        self.assertEqual(display.xdotool("getwindowname", str(app.window)).strip(), "Vantrel")
        expected_x = (SCREEN[0] - WINDOW_SIZE[0]) // 2
        expected_y = (SCREEN[1] - WINDOW_SIZE[1]) // 2
        self.assertEqual(display.geometry(app.window),
                         (expected_x, expected_y, *WINDOW_SIZE, "IsViewable"))

        app.loaded("index", history="1")
        self.assertEqual(self.desktop.log.requests()[0], "GET /")

        # Asked for less than the minimum, the window settles at the minimum.
        display.xdotool("windowsize", str(app.window), "400", "300")
        wait_until("the window at its minimum size",
                   lambda: display.geometry(app.window)[2:4] == MINIMUM_SIZE)
        time.sleep(0.5)
        self.assertEqual(display.geometry(app.window)[2:4], MINIMUM_SIZE)
        # Larger sizes are taken as they are.
        display.xdotool("windowsize", str(app.window), "1000", "700")
        wait_until("the window at 1000 x 700",
                   lambda: display.geometry(app.window)[2:4] == (1000, 700))

    def test_page_closing_itself_leaves_an_empty_window_and_closing_it_exits_zero(self):
        app = self.start_app()
        start = app.loaded("index", history="1")
        screenshot = os.path.join(self.desktop.folder, "window.png")
        wait_until("the page drawn",
                   lambda: self.desktop.display.colours(app.window, screenshot) > 1)
        app.assert_still_shows(self, start)

        app.click("close")
        self.desktop.log.wait_for(ev="closing", doc=start["doc"], history="1")
        wait_until("an empty window",
                   lambda: self.desktop.display.colours(app.window, screenshot) == 1)
        # The page is gone: a click where its button was reaches nobody.
        answers = len(self.desktop.log.find(ev="alive"))
        app.click("alive")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(len(self.desktop.log.find(ev="alive")), answers)
        self.assertEqual(self.desktop.display.geometry(app.window)[2:],
                         (*WINDOW_SIZE, "IsViewable"))
        self.assertIsNone(app.process.poll())

        self.assertEqual(app.close(), 0)
        self.assertEqual(self.desktop.display.visible_windows(app.process.pid), [])


    def test_every_end_leaves_no_navigation_socket_behind(self):
        # Asked to end, the program ends as when its window closes, and removes its socket.
        app = self.start_app()
        app.loaded("index")
        self.assertEqual(len(navigation_sockets(self.desktop)), 1)
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.process.wait(PATIENCE), 0)
        self.assertEqual(navigation_sockets(self.desktop), [])
        # A killed run cannot; the next start removes what it left, and its own at its end.
        killed = self.start_app()
        killed.process.kill()
        killed.process.wait()
        self.assertEqual(len(navigation_sockets(self.desktop)), 1)
        app = self.start_app()
        wait_until("only the new run's socket", lambda: navigation_sockets(self.desktop) == [
            os.path.join(self.desktop.runtime, "vantrel-desktop",
                         f"navigation-{app.process.pid}")])
        self.desktop.apps.remove(killed)
        self.assertEqual(app.close(), 0)


class SlowServerTests(DesktopCase):

    TIME_LIMIT = 150

    def test_a_page_answered_after_35_s_loads_requested_once(self):
        app = self.start_app()
        start = app.loaded("index")
        app.click("to-slow")
        begun = time.monotonic()
        # A time limit would have cut the load and shown the error page, whose retries ask again.
        slow = app.loaded("slow", timeout=60)
        self.assertGreater(time.monotonic() - begun, 34)
        self.assertEqual([r for r in self.desktop.log.page_requests() if "/slow" in r],
                         ["GET /slow?delay=35"])
        self.assertTrue(self.desktop.log.find(ev="pagehide", doc=start["doc"]))
        app.assert_still_shows(self, slow)


class NavigationTests(DesktopCase):

    def test_same_origin_links_navigate(self):
        app = self.start_app()
        start = app.loaded("index")
        links = app.open_page("to-links", "links")
        self.assertIn("GET /links.html", self.desktop.log.page_requests())
        self.assertEqual(links["history"], "2")
        self.assertTrue(self.desktop.log.find(ev="pagehide", doc=start["doc"]))

        app.click("same-origin")
        app.loaded("index", history="3")
        self.assertIn("GET /index.html?from=links", self.desktop.log.page_requests())
        self.assert_nothing_handed_off()

    def test_link_to_another_site_is_handed_off_once_and_the_page_stays(self):
        app = self.start_app()
        links = app.open_page("to-links", "links")
        app.click("offsite")
        # The parser's serialization: scheme and host lower-cased, the default port dropped.
        self.assert_handed_off(["https://example.com/x?q=1#f"])
        app.assert_still_shows(self, links)

    def test_redirect_to_another_site_is_handed_off_once_and_the_page_stays(self):
        app = self.start_app()
        links = app.open_page("to-links", "links")
        app.click("redirect")
        wait_until("the redirect request", lambda: any(
            r.startswith("GET /redirect?") for r in self.desktop.log.page_requests()))
        self.assert_handed_off(["https://example.org/r"])
        app.assert_still_shows(self, links)

    def test_mail_and_phone_links_are_handed_off(self):
        app = self.start_app()
        links = app.open_page("to-links", "links")
        app.click("mailto")
        wait_until("the mailto hand-off", self.desktop.handed_off)
        app.click("tel")
        self.assert_handed_off(["mailto:someone@example.com?subject=Hello%20there",
                                "tel:+1-555-0100"])
        app.assert_still_shows(self, links)

    def test_hostile_mail_and_phone_links_reach_the_handler_as_one_escaped_argument(self):
        app = self.start_app()
        links = app.open_page("to-links", "links")
        app.click("hostile-mailto")
        wait_until("the mailto hand-off", self.desktop.handed_off)
        app.click("hostile-tel")
        # Each start of the recording handler records every argument it got: one each.
        self.assert_handed_off(["mailto:victim@example.com%22%20/a%20%22C:%5Csecret.txt",
                                "tel:+15550100%22%20--evil-flag%20%22x"])
        app.assert_still_shows(self, links)

    def assert_targets_open_nothing(self, targets):
        app = self.start_app()
        links = app.open_page("to-links", "links")
        for target in targets:
            app.click(target)
            app.assert_still_shows(self, links, after=target)
        self.assert_nothing_handed_off()
        self.assertEqual([r for r in self.desktop.log.page_requests()
                          if r not in ("GET /", "GET /links.html", "GET /report.js",
                                       "GET /style.css")], [])

    def test_script_data_and_file_targets_open_nothing(self):
        self.assert_targets_open_nothing(("javascript", "data", "file", "assign-javascript",
                                          "assign-data", "assign-file"))

    def test_blank_page_targets_open_nothing(self):
        self.assert_targets_open_nothing(("about", "assign-about"))

    def test_frame_of_another_origin_loads_and_nothing_is_handed_off(self):
        app = self.start_app()
        frames = app.open_page("to-frames", "frames")
        self.desktop.other_log.wait_for(ev="loaded", page="frame")
        self.assertIn("GET /frame.html", self.desktop.other_log.page_requests())
        self.desktop.log.wait_for(ev="frame-message", origin=f"https://127.0.0.1:{OTHER_PORT}",
                                  data="frame loaded")
        app.assert_still_shows(self, frames)
        self.assert_nothing_handed_off()


class NewWindowAndCommandTests(DesktopCase):

    def test_page_commands_are_refused(self):
        app = self.start_app()
        app.open_page("to-popups", "popups")
        log = self.desktop.log
        opener = log.wait_for(ev="invoke", command="opener:open_url")
        self.assertEqual((opener["outcome"], opener["message"]),
                         ("rejected", "Command opener:open_url not allowed by ACL"))
        save = log.wait_for(ev="invoke", command="save")
        self.assertEqual((save["outcome"], save["message"]),
                         ("rejected", "Command save not found"))
        self.assert_nothing_handed_off()

    def test_every_bridge_call_settles_even_when_it_cannot_be_carried(self):
        app = self.start_app()
        bridge = app.open_page("to-bridge", "bridge")
        log = self.desktop.log
        # The page reports once every call of it has settled, as each one has by then.
        self.assertEqual(log.wait_for(ev="bridge-done")["count"], "13")

        refused_by_acl = ("rejected", "Command opener:open_url not allowed by ACL")
        lone_surrogate = ("rejected", "The command name or arguments hold a lone surrogate")
        too_deep = ("rejected", "The bridge message is nested deeper than 128 levels")
        expected_calls = {
            "lone-surrogate-command": lone_surrogate,
            "lone-surrogate-argument": lone_surrogate,
            "too-large": ("rejected", "The bridge message is larger than 1048576 bytes"),
            "deepest": refused_by_acl,
            "too-deep": too_deep,
            "far-too-deep": too_deep,
            "cycle": ("rejected", "The command arguments contain a cycle"),
            "function": ("rejected",
                         "The command arguments hold a function, which JSON cannot carry"),
            "plain": refused_by_acl,
        }
        calls = {e["name"]: (e["outcome"], e.get("message")) for e in log.find(ev="bridge-call")}
        self.assertEqual(calls, expected_calls)

        # Messages the native side cannot decode are still answered with their id.
        expected_raw = {
            "raw-lone-surrogate": ("901", "The bridge message is not valid JSON"),
            "raw-nul": ("902", "The bridge message is not valid JSON"),
            "raw-too-deep": ("903", "The bridge message is nested deeper than 128 levels"),
            "raw-too-large": ("904", "The bridge message is larger than 1048576 bytes"),
        }
        raw = {e["name"]: (e.get("id"), e.get("error", e.get("failed")))
               for e in log.find(ev="bridge-raw")}
        self.assertEqual(raw, expected_raw)

        app.assert_still_shows(self, bridge)
        self.assert_nothing_handed_off()

    def test_each_frame_is_judged_by_its_own_address(self):
        # The top page and a frame of its origin are the application's pages: the command is
        # looked up and not found. The frame of another origin is refused by the permission check
        # for what it is, whatever page holds it.
        app = self.start_app()
        frames = app.open_page("to-frames", "frames")
        log = self.desktop.log
        not_found = ("rejected", "Command save not found")
        judged = lambda event: (event["outcome"], event["message"])
        self.assertEqual(judged(log.wait_for(ev="bridge-judged", page="frames")), not_found)
        self.assertEqual(judged(log.wait_for(ev="bridge-judged", page="frame")), not_found)
        self.assertEqual(judged(self.desktop.other_log.wait_for(ev="bridge-judged", page="frame")),
                         ("rejected", "Command save not allowed by ACL"))
        app.assert_still_shows(self, frames)
        self.assert_nothing_handed_off()

    def test_blank_target_and_modified_clicks_do_nothing(self):
        app = self.start_app()
        popups = app.open_page("to-popups", "popups")
        self.desktop.log.mark()
        for target, modifier in (("blank", None), ("modified", "ctrl"), ("modified", "shift")):
            with self.subTest(target=target, modifier=modifier):
                clicks = len(self.desktop.log.find(ev="click", id=target))
                app.click(target, modifier)
                wait_until("the click report",
                           lambda: len(self.desktop.log.find(ev="click", id=target)) > clicks)
                click = self.desktop.log.find(ev="click", id=target)[-1]
                # The link-click script took the click over.
                self.assertEqual(click["prevented"], "true")
                self.assertEqual(click["ctrl"], str(modifier == "ctrl").lower())
                self.assertEqual(click["shift"], str(modifier == "shift").lower())
                app.assert_still_shows(self, popups)
        self.assert_nothing_handed_off()
        self.assertEqual(app.windows(), [app.window])
        self.assertEqual(self.desktop.log.page_requests(), [])

    def test_window_open_opens_nothing(self):
        app = self.start_app()
        popups = app.open_page("to-popups", "popups")
        for target in ("open-offsite", "open-same"):
            with self.subTest(target=target):
                app.click(target)
                opened = self.desktop.log.wait_for(ev="window-open", id=target)
                self.assertEqual(opened["result"], "null")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(app.windows(), [app.window])
        self.assertNotIn("GET /index.html?popup", self.desktop.log.page_requests())
        app.assert_still_shows(self, popups)
        self.assert_nothing_handed_off()


class FullScreenTests(DesktopCase):
    """With a window manager: full screen is a window-manager state, which a bare X server does
    not provide."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        manager = spawn(["openbox", "--sm-disable"], env=cls.desktop.env)
        cls.stack.callback(stop, manager)
        wait_until("openbox managing the screen", lambda: cls.desktop.display.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout.count("window id") > 0)

    def test_window_follows_the_page_into_and_out_of_full_screen(self):
        app = self.start_app()
        popups = app.open_page("to-popups", "popups")
        display = self.desktop.display
        normal = display.geometry(app.window)
        app.click("fullscreen")
        self.desktop.log.wait_for(ev="fullscreen", on="true")
        wait_until("the window covering the screen",
                   lambda: display.geometry(app.window)[:4] == (0, 0, *SCREEN))
        app.click("fullscreen")
        self.desktop.log.wait_for(ev="fullscreen", on="false")
        wait_until("the window back at its size and place",
                   lambda: display.geometry(app.window) == normal)
        app.assert_still_shows(self, popups)


class DownloadTests(DesktopCase):

    def test_downloads_land_in_the_download_folder_without_a_dialog(self):
        app = self.start_app()
        downloads = app.open_page("to-downloads", "downloads")
        with open(os.path.join(SITE, "files", "notes.txt"), "rb") as notes:
            notes_content = notes.read()
        expected = {}
        for target, name, content in (
                ("attachment", "report.txt", b"attachment body\n"),
                ("download-attribute", "saved-notes.txt", notes_content)):
            with self.subTest(target=target):
                app.click(target)
                path = os.path.join(self.desktop.downloads, name)

                def complete():
                    try:
                        with open(path, "rb") as saved:
                            return saved.read() == content
                    except FileNotFoundError:
                        return False
                wait_until(f"{path} with its content", complete)
                expected[name] = content
        self.assertEqual(sorted(os.listdir(self.desktop.downloads)), sorted(expected))
        self.assertEqual(app.windows(), [app.window])
        app.assert_still_shows(self, downloads)
        self.assert_nothing_handed_off()


class ProfileTests(DesktopCase):

    def test_persistent_cookies_survive_a_restart_and_session_cookies_do_not(self):
        first = self.start_app()
        self.assertEqual(first.loaded("index")["cookie"], "")
        first.click("set-cookies")
        set_event = self.desktop.log.wait_for(ev="cookies-set")
        self.assertEqual(sorted(set_event["cookie"].split("; ")),
                         ["dropped=session", "kept=persistent"])
        self.assertEqual(first.close(), 0)

        self.desktop.log.mark()
        second = self.start_app()
        self.assertEqual(second.loaded("index")["cookie"], "kept=persistent")
        self.assertEqual(second.close(), 0)


class BurstTests(DesktopCase):

    def test_two_hundred_refused_links_give_two_hundred_hand_offs(self):
        app = self.start_app()
        burst = app.open_page("to-burst", "burst")
        expected = [f"https://example.com/burst/{n}?n={n}" for n in range(200)]
        # One xdotool run clicks all 200 links in quick succession.
        steps = []
        for n in range(200):
            x, y = app.layout[f"b{n}"]
            steps += ["mousemove", "--window", str(app.window), str(x), str(y), "click", "1"]
        self.desktop.display.xdotool(*steps)
        wait_until("200 hand-offs", lambda: len(self.desktop.handed_off()) >= 200, timeout=60)
        time.sleep(QUIET_PERIOD)
        handed_off = self.desktop.handed_off()
        self.assertEqual(sorted(handed_off), sorted(expected))  # each one exactly once
        app.assert_still_shows(self, burst)

    def test_scripted_bursts_hand_off_every_target_without_a_request(self):
        # Every assignment becomes a navigation of the page's only frame, even those that the
        # next one replaces before they start: each is refused and handed off, none is sent.
        app = self.start_app()
        burst = app.open_page("to-burst", "burst")
        refused = f"https://127.0.0.1:{OTHER_PORT}/refused/"
        for name, button in (("a20", "assign-20"), ("a0", "assign-0")):
            with self.subTest(burst=button):
                before = len(self.desktop.handed_off())
                app.click(button)
                self.desktop.log.wait_for(ev="burst-done", name=name)
                wait_until("a hundred hand-offs",
                           lambda: len(self.desktop.handed_off()) - before >= 100)
                time.sleep(QUIET_PERIOD)
                # Hand-offs run side by side on workers, so they may end in any order.
                self.assertEqual(sorted(self.desktop.handed_off()[before:]),
                                 sorted(f"{refused}{name}/{n}" for n in range(100)))
                app.assert_still_shows(self, burst, after=button)


# Permission requests and notifications ---------------------------------------------------------

# The notification service runs under an interpreter with GLib's bindings (python3-gi).
GI_PYTHON = os.environ.get("VANTREL_E2E_GI_PYTHON", "/usr/bin/python3")
NOTIFICATION_SERVER = os.path.join(HERE, "notification_server.py")
# Where permissions.html puts the borderless frame of the other origin.
FRAME_ORIGIN = (340, 340)
APP_ORIGIN = f"https://127.0.0.1:{APP_PORT}"


def answers_file(desktop):
    """Where the program keeps the user's answers to permission requests: its profile."""
    return os.path.join(desktop.data_home, APP_IDENTIFIER, "site-permissions.json")


def pixels(path, x, y, width, height):
    """The colours of a rectangle of a screenshot, row by row, as "RRGGBB" strings."""
    done = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "txt:-"], capture_output=True, text=True, timeout=30, check=True)
    return re.findall(r"^\d+,\d+:.*?#([0-9A-Fa-f]{6})", done.stdout, re.MULTILINE)


class PermissionBar:
    """The permission bar as a screenshot of the window shows it: the strip between the window's
    top and the page, whose first row is white, with its buttons "Allow" and "Block" last."""

    def __init__(self, path):
        right_edge = pixels(path, WINDOW_SIZE[0] - 1, 0, 1, 200)
        # Below the bar, the page; or GTK's window background where the page has not been drawn
        # since the bar pushed it down (its process waits for the answer to a clipboard request).
        self.height = next((y for y, colour in enumerate(right_edge)
                            if colour in ("FFFFFF", "F6F5F4")), 0)
        self.row = pixels(path, 0, self.height // 2, WINDOW_SIZE[0], 1) if self.height else []

    def buttons(self):
        """The centres of "Allow" and "Block": the two rightmost runs of pixels of the bar's
        middle row that stand out from its background (the buttons' soft shadows do not)."""
        background = self.row[-1]

        def stands_out(colour):
            return max(abs(int(colour[i:i + 2], 16) - int(background[i:i + 2], 16))
                       for i in (0, 2, 4)) > 8
        runs, start = [], None
        for x, colour in enumerate(self.row + [background]):
            if stands_out(colour) and start is None:
                start = x
            elif not stands_out(colour) and start is not None:
                runs.append(((start + x - 1) // 2, self.height // 2))
                start = None
        if len(runs) < 2:
            raise AssertionError(f"no buttons in the permission bar: {runs}")
        return {"Allow": runs[-2], "Block": runs[-1]}

    def question(self):
        """The left half of the bar's middle row, which the question's text runs through."""
        return self.row[: WINDOW_SIZE[0] // 2]


class PermissionCase(DesktopCase):
    """Tests of the permission bar, with the permissions test page (tests/site/permissions.html):
    its "answer" reports tell how the page's requests were answered."""

    def open_permissions(self):
        app = self.start_app()
        page = app.open_page("to-permissions", "permissions")
        self.assertEqual(self.bar(app).height, 0)
        return app, page

    def bar(self, app):
        path = os.path.join(self.desktop.folder, "bar.png")
        self.desktop.display.run("import", "-display", self.desktop.display.name, "-window",
                                 str(app.window), path)
        return PermissionBar(path)

    def wait_for_bar(self, app):
        def shown():
            bar = self.bar(app)
            return bar if bar.height else None
        return wait_until("the permission bar", shown)

    def wait_for_no_bar(self, app):
        wait_until("the window without the permission bar", lambda: self.bar(app).height == 0)

    def click_in_bar(self, app, button):
        self.desktop.display.click(app.window, self.bar(app).buttons()[button])

    def click_below_bar(self, app, target, bar):
        """Clicks a target of the page while the bar pushes the page down."""
        x, y = app.layout[target]
        self.desktop.display.click(app.window, (x, y + bar.height))

    # The document whose answers count, where a test runs the program more than once: a run's
    # last reports (questions blocked as it closes) may reach the log after the next run began.
    current_doc = None

    def answers(self, kind):
        match = {"doc": self.current_doc} if self.current_doc else {}
        return [event["result"]
                for event in self.desktop.log.find(ev="answer", kind=kind, **match)]

    def wait_for_answers(self, kind, count):
        wait_until(f"{count} answers to {kind} requests", lambda: len(self.answers(kind)) >= count)
        return self.answers(kind)

    def assert_asks_and_waits(self, app, target, kind):
        """A click on `target` puts a question in the bar, and the page's request stays pending."""
        answered = len(self.answers(kind))
        asked = len(self.desktop.log.find(ev="asking", kind=kind))
        app.click(target)
        wait_until(f"the page asking for {kind}",
                   lambda: len(self.desktop.log.find(ev="asking", kind=kind)) > asked)
        bar = self.wait_for_bar(app)
        time.sleep(QUIET_PERIOD)
        self.assertEqual(len(self.answers(kind)), answered, f"{kind} answered without the user")
        return bar

    def assert_answered_without_asking(self, app, target, kind, expected):
        count = len(self.answers(kind)) + 1
        app.click(target)
        self.assertEqual(self.wait_for_answers(kind, count)[-1], expected)
        self.assertEqual(self.bar(app).height, 0)

    def saved_answers(self):
        """The answers the program keeps in its profile: (origin, permission, granted)."""
        try:
            with open(answers_file(self.desktop), encoding="utf-8") as saved:
                return {(answer["origin"], answer["permission"], answer["granted"])
                        for answer in json.load(saved)["answers"]}
        except FileNotFoundError:
            return set()

    def new_run(self):
        """Forgets what earlier runs of the same test logged and answered."""
        self.desktop.log.mark()
        self.desktop.other_log.mark()
        if os.path.isdir(answers_file(self.desktop)):
            os.rmdir(answers_file(self.desktop))
        elif os.path.exists(answers_file(self.desktop)):
            os.remove(answers_file(self.desktop))

    def forget_first_answer(self, app):
        """In the Site Permissions window, which F6 opens while no question is on show, the
        user forgets the first answer and closes the window with Escape."""
        app.key("F6")
        dialog = wait_until("the Site Permissions window",
                            lambda: next((w for w in app.windows() if w != app.window), None))
        display = self.desktop.display
        display.xdotool("windowfocus", "--sync", str(dialog))
        display.xdotool("key", "--delay", "300", "space", "Escape")
        wait_until("the Site Permissions window closed", lambda: app.windows() == [app.window])

    def click_in_frame(self, app, target):
        """Clicks a target of the other origin's frame in the permissions page."""
        frame = self.desktop.other_log.wait_for(ev="loaded", page="permission-frame")
        x, y = json.loads(frame["layout"])[target]
        self.desktop.display.click(app.window, (FRAME_ORIGIN[0] + x, FRAME_ORIGIN[1] + y))

    def query(self, app):
        """What the Permissions API and Notification.permission tell the page now."""
        before = len(self.desktop.log.find(ev="query"))
        app.click("query")
        wait_until("the page's query", lambda: len(self.desktop.log.find(ev="query")) > before)
        return self.desktop.log.find(ev="query")[-1]


class PermissionPromptTests(PermissionCase):

    def test_questions_queue_and_answers_hold_for_the_session_unless_the_page_left(self):
        app, _ = self.open_permissions()
        # Two requests at once: one question after the other, nothing answered meanwhile.
        first = self.assert_asks_and_waits(app, "ask-two", "notifications")
        self.assertEqual(self.answers("location"), [])
        self.click_in_bar(app, "Block")
        self.assertEqual(self.wait_for_answers("notifications", 1), ["denied"])
        second = self.wait_for_bar(app)
        self.assertNotEqual(second.question(), first.question())
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.answers("location"), [])

        # The page goes with a question open: it is blocked, and not remembered.
        self.click_below_bar(app, "to-index", second)
        app.loaded("index", history="3")
        self.wait_for_no_bar(app)
        self.assertEqual(self.answers("location"), [])
        app.click("to-permissions")
        app.loaded("permissions", history="4")
        self.assert_asks_and_waits(app, "ask-location", "location")
        # Escape blocks, wherever the keyboard focus is (here, in the page).
        self.desktop.display.xdotool("key", "Escape")
        self.assertEqual(self.wait_for_answers("location", 1), ["error"])
        self.assertEqual(self.desktop.log.find(ev="answer", kind="location")[0]["code"], "1")
        self.wait_for_no_bar(app)

        # Answered once, the questions are not put again: not on this page, nor on the next page
        # of the origin; the Permissions API tells the answers.
        for history in ("4", "6"):
            with self.subTest(page_in_history=history):
                self.assert_answered_without_asking(app, "ask-notifications", "notifications",
                                                    "denied")
                self.assert_answered_without_asking(app, "ask-location", "location", "error")
                state = self.query(app)
                self.assertEqual((state["notifications"], state["geolocation"],
                                  state["notification_permission"]),
                                 ("denied", "denied", "denied"))
                if history == "4":
                    app.click("to-index")
                    app.loaded("index", history="5")
                    app.click("to-permissions")
                    app.loaded("permissions", history="6")

        # Closing the window with a question open ends the program as usual.
        self.assert_asks_and_waits(app, "ask-clipboard", "clipboard")
        self.assertEqual(app.close(), 0)

    def test_answers_hold_in_a_new_web_process(self):
        app, page = self.open_permissions()
        self.assert_asks_and_waits(app, "ask-notifications", "notifications")
        self.click_in_bar(app, "Allow")
        self.assertEqual(self.wait_for_answers("notifications", 1), ["granted"])
        self.wait_for_no_bar(app)

        # The page's web process ends; the window loads the page again in a new one, which
        # starts out knowing the answer.
        processes = web_processes(app.process.pid)
        self.assertEqual(len(processes), 1)
        os.kill(processes[0], signal.SIGKILL)
        reloaded = wait_until("the page loaded again", lambda: [
            e for e in self.desktop.log.find(ev="loaded", page="permissions")
            if e["doc"] != page["doc"]])[0]
        app.layout = json.loads(reloaded["layout"])
        state = self.query(app)
        self.assertEqual((state["doc"], state["notifications"], state["notification_permission"]),
                         (reloaded["doc"], "granted", "granted"))
        self.assert_answered_without_asking(app, "ask-notifications", "notifications", "granted")

    def test_requests_webkit_refuses_itself_never_reach_the_bar(self):
        app, page = self.open_permissions()
        # WebKit looks for a camera before it asks for permission: with none, it fails the
        # request itself.
        app.click("ask-camera")
        camera = self.desktop.log.wait_for(ev="answer", kind="camera", timeout=10)
        self.assertEqual((camera["result"], camera["name"]), ("error", "OverconstrainedError"))
        # A frame of another origin: WebKit denies its notification request, and its location
        # request falls to the frame's permissions policy.
        for target, kind, expected in (("frame-ask-notifications", "notifications", "denied"),
                                       ("frame-ask-location", "location", "error")):
            self.click_in_frame(app, target)
            answer = self.desktop.other_log.wait_for(ev="answer", kind=kind, timeout=10)
            self.assertEqual(answer["result"], expected)
        self.assertEqual(self.bar(app).height, 0)
        app.assert_still_shows(self, page)


    def test_a_frame_of_another_origin_asks_under_its_own_name_and_its_answer_is_its_own(self):
        app, page = self.open_permissions()
        other = f"https://127.0.0.1:{OTHER_PORT}"
        frame_answers = lambda kind: [e["result"] for e in self.desktop.other_log.find(
            ev="answer", kind=kind)]
        for kind, frame_target, page_target in (("clipboard", "frame-ask-clipboard",
                                                 "ask-clipboard"),
                                                ("pointer-lock", "frame-ask-pointer-lock",
                                                 "ask-pointer-lock")):
            with self.subTest(kind=kind):
                # The frame asks: the question names the frame, and the answer is kept for the
                # frame's origin, not the page's.
                self.click_in_frame(app, frame_target)
                frame_clicked = time.monotonic()
                self.desktop.other_log.wait_for(ev="asking", kind=kind, timeout=10)
                frame_bar = self.wait_for_bar(app)
                # WebKit waits for the clipboard's answer with the page's process stopped: that
                # is no hang of the page's, and no second bar comes.
                time.sleep(QUIET_PERIOD * 2)
                self.assertEqual(self.bar(app).height, frame_bar.height)
                self.click_in_bar(app, "Block")
                wait_until(f"the frame's {kind} request answered",
                           lambda: "error" in frame_answers(kind))
                self.wait_for_no_bar(app)
                permission = {"clipboard": "clipboard-read"}.get(kind, kind)
                self.assertIn((other, permission, False), self.saved_answers())
                self.assertNotIn(permission, {p for o, p, _ in self.saved_answers()
                                              if o != other})

                # The page's own request afterwards is a question of its own, in other words.
                # A frame keeps the user's activation for five seconds after its own input, so
                # until then the page's document is not credited with the user's input.
                time.sleep(max(0.0, frame_clicked + 5.5 - time.monotonic()))
                page_bar = self.assert_asks_and_waits(app, page_target, kind)
                self.assertNotEqual(page_bar.question(), frame_bar.question())
                self.click_in_bar(app, "Block")
                self.wait_for_no_bar(app)
                self.assertIn((APP_ORIGIN, permission, False), self.saved_answers())
        app.assert_still_shows(self, page)

    def test_answers_outlive_the_run_and_a_forgotten_one_asks_again(self):
        app, _ = self.open_permissions()
        self.assert_asks_and_waits(app, "ask-location", "location")
        self.click_in_bar(app, "Block")
        self.assertEqual(self.wait_for_answers("location", 1), ["error"])
        self.wait_for_no_bar(app)
        self.assertEqual(app.close(), 0)
        self.assertEqual(self.saved_answers(), {(APP_ORIGIN, "geolocation", False)})
        with open(answers_file(self.desktop)) as saved:
            self.assertEqual(os.stat(saved.fileno()).st_mode & 0o777, 0o600)

        # The next run knows the answer; forgotten in the Site Permissions window, the
        # question comes again at once, in the same run.
        self.desktop.log.mark()
        app, _ = self.open_permissions()
        self.assert_answered_without_asking(app, "ask-location", "location", "error")
        self.forget_first_answer(app)
        self.assertEqual(self.saved_answers(), set())
        # WebKit keeps a location answer for the document's life: the page loaded again asks.
        self.desktop.log.mark()
        app.key("F5")
        app.loaded("permissions")
        self.assert_asks_and_waits(app, "ask-location", "location")
        self.assertEqual(app.close(), 0)

    def test_the_context_menu_leads_to_site_permissions_also_while_a_question_waits(self):
        app, _ = self.open_permissions()
        bar = self.assert_asks_and_waits(app, "ask-location", "location")
        display = self.desktop.display
        x, y = app.layout["alive"]
        display.xdotool("mousemove", "--window", str(app.window), str(x + 300),
                        str(y + bar.height), "click", "3")
        time.sleep(1)
        display.xdotool("key", "--delay", "300", "Up", "Return")
        dialog = wait_until("the Site Permissions window",
                            lambda: next((w for w in app.windows() if w != app.window), None))
        self.assertEqual(display.run("xdotool", "getwindowname", str(dialog)).stdout.strip(),
                         "Site permissions")
        display.xdotool("windowfocus", "--sync", str(dialog))
        display.xdotool("key", "Escape")
        wait_until("the Site Permissions window closed", lambda: app.windows() == [app.window])
        # The question still waits for the user.
        self.assertEqual(self.bar(app).height, bar.height)
        self.assertEqual(self.answers("location"), [])
        self.assertEqual(app.close(), 0)

    def test_a_store_that_cannot_be_read_is_said_once_and_the_program_starts(self):
        def corrupt(path):
            with open(path, "w") as store:
                store.write('{"answers": [')
        for name, make in (("corrupt", corrupt), ("unreadable", os.makedirs)):
            with self.subTest(store=name):
                self.new_run()
                os.makedirs(os.path.dirname(answers_file(self.desktop)), exist_ok=True)
                make(answers_file(self.desktop))
                app, _ = self.open_permissions()
                self.assert_asks_and_waits(app, "ask-location", "location")
                self.assertEqual(app.close(), 0)
                lines = [line for line in app.stderr().splitlines() if "site permissions" in line]
                self.assertEqual(len(lines), 1, app.stderr())
                self.assertIn(answers_file(self.desktop), lines[0])


class PromptAttackTests(PermissionCase):
    """A hostile page (tests/site/prompt-attacks.html) asks at the moment the user clicks or
    types, with a decoy where "Allow" appears: none of that input answers its questions; a
    deliberate click or F6 and a key later do."""

    def open_attack_page(self):
        app = self.start_app()
        self.current_doc = app.open_page("to-prompt-attacks", "prompt-attacks")["doc"]
        return app

    def assert_unanswered(self, attack):
        time.sleep(QUIET_PERIOD)
        self.assertEqual((self.answers("notifications"), self.answers("location")), ([], []),
                         f"answered by {attack}")

    def test_input_aimed_at_a_question_as_it_appears_answers_nothing(self):
        # Where "Allow" appears: on the decoy, while the bar is away.
        app = self.open_attack_page()
        app.click("first")
        self.wait_for_bar(app)
        time.sleep(1)  # the buttons greyed while they ignore input do not stand out
        allow = self.bar(app).buttons()["Allow"]
        decoy = app.layout["decoy"]
        self.assertLess(abs(allow[0] - decoy[0]), 140)
        self.assertLess(allow[1], 56)
        self.assertEqual(app.close(), 0)
        display = self.desktop.display

        def at_allow(*actions):
            display.xdotool("mousemove", "--window", str(app.window), str(allow[0]),
                            str(allow[1]), *actions)

        for clicks in (2, 3):
            with self.subTest(attack=f"{clicks} clicks on the decoy"):
                self.new_run()
                app = self.open_attack_page()
                at_allow("click", "--repeat", str(clicks), "--delay", "80", "1")
                self.assert_unanswered(f"{clicks} clicks")
                # The user's own click, once the question has been on show a while, answers it;
                # the second question waits its turn, and is not answered by that click either.
                self.click_in_bar(app, "Allow")
                # Each click asked anew: the questions after the first are answered alike.
                wait_until("the notification questions answered", lambda: len(
                    self.desktop.log.find(ev="asking")) == len(self.answers("notifications")))
                self.assertEqual(set(self.answers("notifications")), {"granted"})
                self.wait_for_bar(app)
                time.sleep(QUIET_PERIOD)
                self.assertEqual(self.answers("location"), [])
                self.assertEqual(app.close(), 0)

        with self.subTest(attack="a question on mouseenter, the click 400 ms later"):
            self.new_run()
            app = self.open_attack_page()
            app.click("enter-mode")
            display.xdotool("mousemove", "--window", str(app.window), "600", "400")
            at_allow("sleep", "0.4", "click", "1")
            self.desktop.log.wait_for(ev="asking", timeout=10)
            self.assert_unanswered("a click 400 ms after the question")
            self.assertEqual(app.close(), 0)

        with self.subTest(attack="Space after answering the first of two questions"):
            self.new_run()
            app = self.open_attack_page()
            app.click("first")
            self.wait_for_bar(app)
            time.sleep(1)
            self.click_in_bar(app, "Block")
            display.xdotool("key", "space")
            self.assertEqual(self.wait_for_answers("notifications", 1), ["denied"])
            self.wait_for_bar(app)
            display.xdotool("key", "space", "Return")
            time.sleep(QUIET_PERIOD)
            self.assertEqual(self.answers("location"), [])
            self.assertEqual(app.close(), 0)

        with self.subTest(attack="Shift+Tab from the page's first element"):
            self.new_run()
            app = self.open_attack_page()
            app.click("first")  # the page's first element has the keyboard
            self.wait_for_bar(app)
            time.sleep(1)
            display.xdotool("key", "--delay", "100", "shift+Tab", "space", "shift+Tab", "Return")
            self.assert_unanswered("Shift+Tab and a key")
            # F6 is the deliberate way in: onto "Block"; Shift+Tab then reaches "Allow".
            display.xdotool("key", "--delay", "200", "F6", "shift+Tab", "space")
            self.assertEqual(self.wait_for_answers("notifications", 1), ["granted"])
            self.assertEqual(app.close(), 0)


class NotificationTests(PermissionCase):
    """With a session bus of the test's own, on which a recording notification service
    (notification_server.py) stands in for the desktop's, and a window manager to raise
    windows."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        desktop = cls.desktop
        bus = os.path.join(desktop.folder, "bus")
        daemon = spawn(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus}"])
        cls.stack.callback(stop, daemon)
        wait_until("the session bus", lambda: os.path.exists(bus), timeout=10)
        desktop.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        cls.record = os.path.join(desktop.folder, "notifications.jsonl")
        with open(os.path.join(desktop.folder, "notification-server.err"), "w") as stderr:
            server = spawn([GI_PYTHON, NOTIFICATION_SERVER, cls.record], env=desktop.env,
                           stderr=stderr)
        cls.stack.callback(stop, server)
        wait_until("the notification service", lambda: cls.service_calls("ready"), timeout=10)
        manager = spawn(["openbox", "--sm-disable"], env=desktop.env)
        cls.stack.callback(stop, manager)
        wait_until("openbox managing the screen", lambda: desktop.display.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout.count("window id"))

    @classmethod
    def service_calls(cls, call, since=0):
        """The calls of kind `call` (None: of every kind) that the notification service has
        received (after the first `since` entries of its record)."""
        try:
            with open(cls.record, encoding="utf-8") as record:
                entries = [json.loads(line) for line in record if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [entry for entry in entries[since:] if call in (None, entry["call"])]

    def act_as_user(self, method, notification):
        """The user clicks (Click) or closes (Dismiss) a notification on the desktop."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications", "--method",
                        f"com.vantrel.test.NotificationUser.{method}", str(notification)],
                       env=self.desktop.env, capture_output=True, timeout=30, check=True)

    def show_notification(self, app):
        shown = len(self.service_calls("Notify"))
        app.click("notify")
        wait_until("the notification on the desktop",
                   lambda: len(self.service_calls("Notify")) > shown)
        return self.service_calls("Notify")[-1]

    def page_events(self, page):
        """How often the page's notifications fired each event (reports may arrive in any
        order)."""
        return collections.Counter(
            e["event"] for e in self.desktop.log.find(ev="notification", doc=page["doc"]))

    def test_escape_denies_for_good_until_forgotten_and_allow_sends_notifications_to_the_desktop(
            self):
        first, _ = self.open_permissions()
        self.assert_asks_and_waits(first, "ask-notifications", "notifications")
        self.desktop.display.xdotool("key", "Escape")
        self.assertEqual(self.wait_for_answers("notifications", 1), ["denied"])
        self.wait_for_no_bar(first)
        self.assertEqual(first.close(), 0)

        # The answer outlives the run: the next one starts out knowing it. The user forgets
        # it; the run after that asks again.
        self.desktop.log.mark()
        second, _ = self.open_permissions()
        self.assertEqual(self.saved_answers(), {(APP_ORIGIN, "notifications", False)})
        self.assert_answered_without_asking(second, "ask-notifications", "notifications",
                                            "denied")
        self.forget_first_answer(second)
        self.assertEqual(second.close(), 0)

        self.desktop.log.mark()
        third, page = self.open_permissions()
        self.assertEqual(self.query(third)["notification_permission"], "default")
        self.assert_asks_and_waits(third, "ask-notifications", "notifications")
        self.click_in_bar(third, "Allow")
        self.assertEqual(self.wait_for_answers("notifications", 1), ["granted"])
        self.wait_for_no_bar(third)
        state = self.query(third)
        self.assertEqual((state["notifications"], state["notification_permission"]),
                         ("granted", "granted"))
        self.assert_answered_without_asking(third, "ask-notifications", "notifications",
                                            "granted")

        shown = self.show_notification(third)
        # The service reads markup in bodies (it says so), so the page's text comes escaped.
        self.assertEqual(shown["summary"], "Meeting at 10")
        self.assertEqual(shown["body"], "Room 4 – bring the slides &amp; the &quot;draft&quot;")
        self.assertEqual((shown["app_name"], shown["app_icon"], shown["hints"]["desktop-entry"]),
                         ("Vantrel", "vantrel-desktop", "vantrel-desktop"))
        icon = shown["hints"]["image-data"]
        self.assertEqual((icon["width"], icon["height"], icon["channels"], icon["bytes"]),
                         (64, 64, 4, 64 * 64 * 4))
        self.assertEqual(shown["actions"][0], "default")
        self.assertEqual(self.page_events(page), {"show": 1})

        # A grant taken back holds at once, although the page's web process started with it:
        # nothing more reaches the desktop, and the page hears its new notification close (and
        # the one it replaces, which has the same tag).
        self.forget_first_answer(third)
        notified = len(self.service_calls("Notify"))
        third.click("notify")
        wait_until("the page's close events",
                   lambda: self.page_events(page) == {"show": 1, "close": 2})
        time.sleep(QUIET_PERIOD)
        self.assertEqual(len(self.service_calls("Notify")), notified)

    def test_clicking_a_notification_raises_the_window_and_closing_it_reaches_the_page(self):
        app, page = self.open_permissions()
        self.assert_asks_and_waits(app, "ask-notifications", "notifications")
        self.click_in_bar(app, "Allow")
        self.wait_for_answers("notifications", 1)
        self.wait_for_no_bar(app)
        display = self.desktop.display

        # A click on the notification while the window is minimised: the window comes back to
        # the front, and the page hears the click (and the close: the desktop takes a clicked
        # notification away).
        clicked = self.show_notification(app)
        display.xdotool("windowminimize", "--sync", str(app.window))
        self.act_as_user("Click", clicked["id"])
        wait_until("the window shown and active again", lambda: (
            display.geometry(app.window)[4] == "IsViewable"
            and display.xdotool("getactivewindow", check=False).strip() == str(app.window)))
        wait_until("the page's click and close events",
                   lambda: self.page_events(page) == {"show": 1, "click": 1, "close": 1})

        # Closed on the desktop: the page hears it.
        dismissed = self.show_notification(app)
        self.assertNotEqual(dismissed["id"], clicked["id"])
        self.act_as_user("Dismiss", dismissed["id"])
        wait_until("the page's close event",
                   lambda: self.page_events(page) == {"show": 2, "click": 1, "close": 2})

        # Closed by the page: it goes from the desktop.
        withdrawn = self.show_notification(app)
        app.click("close-notification")
        wait_until("the notification taken off the desktop", lambda: [
            call["id"] for call in self.service_calls("CloseNotification")] == [withdrawn["id"]])
        wait_until("the page's close event",
                   lambda: self.page_events(page) == {"show": 3, "click": 1, "close": 3})


    # Our limits (shell/gtk/notification_limits.hpp).
    PER_MINUTE = 30
    AT_A_TIME = 10
    FLOOD = 3000  # tests/site/notifications.html's count

    def open_flood_page(self):
        self.first_call = len(self.service_calls(None))
        app = self.start_app()
        page = app.open_page("to-notifications", "notifications")
        self.assert_asks_and_waits(app, "ask-notifications", "notifications")
        self.click_in_bar(app, "Allow")
        self.assertEqual(self.wait_for_answers("notifications", 1), ["granted"])
        self.wait_for_no_bar(app)
        return app, page

    def settled_tally(self, page, run, sent):
        """The page's counts for its run `run` once every notification of it has either shown or
        failed, and the counts have stayed the same for a while."""
        def tally():
            found = self.desktop.log.find(ev="tally", doc=page["doc"], run=str(run))
            return {key: int(value) for key, value in found[-1].items()
                    if key in ("sent", "show", "error", "close", "click")} if found else {}
        wait_until(f"run {run}: each of {sent} notifications shown or failed", lambda: (
            tally().get("sent") == sent
            and tally()["show"] + tally()["error"] == sent), timeout=60)
        time.sleep(QUIET_PERIOD)
        return tally()

    def desktop_of(self, app):
        """What the service got from the program since open_flood_page(): its Notify calls, its
        CloseNotification calls, and how many of its notifications were open at most."""
        notified = self.service_calls("Notify", self.first_call)
        closed = self.service_calls("CloseNotification", self.first_call)
        return notified, closed, max((call["open"] for call in notified), default=0)

    def test_a_flood_is_held_to_the_limits_and_the_page_hears_each_notification_it_lost(self):
        app, page = self.open_flood_page()
        # A loop of 3,000: the minute's allowance shows, every other one fails with the error
        # event, and the desktop holds the page's newest ten; the older ones closed, and the page
        # heard each close.
        app.click("flood-loop")
        counts = self.settled_tally(page, 0, self.FLOOD)
        self.assertEqual((counts["show"], counts["error"], counts["close"]),
                         (self.PER_MINUTE, self.FLOOD - self.PER_MINUTE,
                          self.PER_MINUTE - self.AT_A_TIME))
        wait_until("the page's newest notifications on the desktop",
                   lambda: self.desktop_of(app)[0][-1:] and
                   self.desktop_of(app)[0][-1]["summary"].endswith(f": {self.PER_MINUTE}"))
        notified, closed, most_open = self.desktop_of(app)
        self.assertLessEqual(len(notified), self.PER_MINUTE)
        self.assertLessEqual(most_open, self.AT_A_TIME)
        self.assertEqual(len(notified) - len(closed), self.AT_A_TIME)

        # The allowance is the page's, not the document's or the frame's: within the same
        # minute, a chain of timeouts and the constructor of a frame made on the spot get errors
        # only, and nothing more reaches the desktop.
        for run, how in ((1, "chain"), (2, "frame")):
            with self.subTest(how=how):
                app.click(f"flood-{how}")
                counts = self.settled_tally(page, run, self.FLOOD)
                self.assertEqual((counts["show"], counts["error"], counts["close"]),
                                 (0, self.FLOOD, 0))
        self.assertEqual(self.desktop_of(app)[0], notified)

        # One refused reads back as WebKit's notifications do, and its onerror handler runs.
        app.click("probe")
        probe = self.desktop.log.wait_for(ev="probe", doc=page["doc"])
        self.assert_probe(probe, "error")
        self.assertEqual(self.desktop_of(app)[0], notified)
        app.assert_still_shows(self, page, after="three floods")

    def test_a_service_slower_than_dbus_waits_for_loses_nothing(self):
        # The service takes longer over a Notify than D-Bus's default 25 s: the notification
        # shows once it answers, stays open in the page, and still closes when the user closes it.
        self.set_notify_time(27000)
        app, page = self.open_flood_page()
        app.click("notify")
        self.assertEqual(self.settled_tally(page, 0, 1)["show"], 1)
        wait_until("the service's slow answer", lambda: self.desktop_of(app)[0], timeout=40)
        self.set_notify_time(0)
        time.sleep(QUIET_PERIOD)
        [shown], closed, _ = self.desktop_of(app)
        self.assertEqual((closed, self.settled_tally(page, 0, 1)["close"]), ([], 0))
        self.act_as_user("Dismiss", shown["id"])
        wait_until("the page's close event",
                   lambda: self.settled_tally(page, 0, 1)["close"] == 1)

        # A notification the page may show reads back as the one refused in the flood test does.
        app.click("probe")
        self.assert_probe(self.desktop.log.wait_for(ev="probe", doc=page["doc"]), "show")

    def test_a_service_worker_shows_no_notification_past_the_program(self):
        # WebKit would show these itself, past the program's limits, name and icon: they are
        # turned off, and the page and the worker each get an error for every one.
        app, page = self.open_flood_page()
        app.click("flood-worker")
        self.assertEqual(self.desktop.log.wait_for(ev="registration-notifications",
                                                   doc=page["doc"])["error"], "TypeError")
        self.assertEqual({key: value for key, value in self.desktop.log.wait_for(
            ev="worker-notifications").items() if key in ("shown", "error")},
            {"shown": "0", "error": "TypeError"})
        self.assertEqual(self.desktop.log.find(ev="registration-notifications")[0]["shown"], "0")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop_of(app)[0], [])
        # `new Notification` still shows.
        app.click("notify")
        self.assertEqual(self.settled_tally(page, 0, 1)["show"], 1)
        wait_until("the notification on the desktop", lambda: self.desktop_of(app)[0])

    def assert_probe(self, probe, event):
        self.assertEqual({key: probe[key] for key in (
            "event", "instance", "constructor", "permission", "read")}, {
            "event": event, "instance": "true", "constructor": "true", "permission": "granted",
            "read": f"Probe|Looked at|probe|rtl|https://127.0.0.1:{APP_PORT}/files/icon.png|"
                    '{"n":7}'})

    def set_notify_time(self, milliseconds):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications", "--method",
                        "com.vantrel.test.NotificationUser.SetNotifyTime", str(milliseconds)],
                       env=self.desktop.env, capture_output=True, timeout=30, check=True)
        if milliseconds:
            self.addCleanup(self.set_notify_time, 0)


class DecisionBeforeRequestTests(DesktopCase):
    """Main-frame navigations of every kind are decided before their request is sent; frames
    navigate untouched. Every refused target here is on the second server, whose request log
    must never show it (DesktopCase.tearDown)."""

    REFUSED = f"https://127.0.0.1:{OTHER_PORT}/refused/"

    def test_every_kind_of_main_frame_navigation_is_handed_off_once_without_a_request(self):
        app = self.start_app()
        page = app.open_page("to-refusals", "refusals")
        expected = []
        for target, handed_off in (("link", "link?x=1"), ("form-get", "form-get?q=1"),
                                   ("form-post", "form-post"), ("assign", "assign"),
                                   ("redirect", "redirect")):
            with self.subTest(target=target):
                expected.append(self.REFUSED + handed_off)
                app.click(target)
                wait_until(f"the hand-off of {target}",
                           lambda: len(self.desktop.handed_off()) >= len(expected))
                app.assert_still_shows(self, page, after=target)
        # A link in a frame of the other origin that targets the top window. The frame sits at
        # (40, 240) without a border; its link at its own top left, 260 x 56.
        self.desktop.other_log.wait_for(ev="loaded", page="top-link-frame")
        self.desktop.display.click(app.window, (40 + 130, 240 + 28))
        expected.append(self.REFUSED + "top")
        self.assert_handed_off(expected)
        app.assert_still_shows(self, page, after="the frame's link to the top")

    def test_a_blank_page_target_is_refused_and_the_page_keeps_loading(self):
        app = self.start_app()
        page = app.open_page("to-refusals", "refusals")
        for attempt in range(2):  # the same target twice: the second is seen as well
            app.click("assign-about")
            app.assert_still_shows(self, page, after=f"assign about:blank ({attempt + 1})")
        self.assert_nothing_handed_off()

    def test_frames_navigate_untouched_even_to_a_blank_page(self):
        app = self.start_app()
        page = app.open_page("to-refusals", "refusals")
        self.desktop.log.wait_for(ev="frame-message", data="srcdoc loaded")
        self.desktop.log.wait_for(ev="frame-message", data="frame loaded")
        app.click("frame-blank")
        self.assertEqual(self.desktop.log.wait_for(ev="frame-blank")["href"], "about:blank")
        app.assert_still_shows(self, page)
        self.assert_nothing_handed_off()


class FrameHostilityTests(DesktopCase):
    """Frames of another origin where a count of the page's frames misses them, or that come and
    go faster than anything can ask about them (frame-churn.html): none of their navigations is
    the main frame's, so none is handed off, and each frame that stays loads. The main frame's own
    refused navigations among them are handed off once each, without a request."""

    STAYING = ("object", "embed", "nest-outer", "nest-inner", "in-srcdoc", "shadow-open",
               "shadow-closed", "written", "in-blank")

    def test_frames_that_hide_or_come_and_go_load_and_are_never_handed_off(self):
        app = self.start_app()
        page = app.open_page("to-frame-churn", "frame-churn")
        app.click("churn")
        self.assertEqual(self.desktop.log.wait_for(ev="churn-done")["count"], "48")
        self.assert_nothing_handed_off()
        app.click("add-frames")
        for frame in self.STAYING:
            with self.subTest(frame=frame):
                self.desktop.other_log.wait_for(ev="frame-loaded", id=frame)
        self.assert_nothing_handed_off()
        app.assert_still_shows(self, page, after="frames came and went")

    def test_main_frame_refusals_among_frames_that_come_and_go_are_handed_off_once(self):
        app = self.start_app()
        page = app.open_page("to-frame-churn", "frame-churn")
        app.click("leave-while-churning")
        self.desktop.log.wait_for(ev="leave-done")
        refused = f"https://127.0.0.1:{OTHER_PORT}/refused/"
        wait_until("two hand-offs", lambda: len(self.desktop.handed_off()) >= 2)
        time.sleep(QUIET_PERIOD)
        self.assertEqual(sorted(self.desktop.handed_off()),
                         [refused + "redirect-while-churning", refused + "while-churning"])
        self.desktop.other_log.wait_for(ev="frame-loaded", id="stays-while-leaving")
        app.assert_still_shows(self, page, after="leaving while frames came and went")


def web_processes(pid):
    """Process ids of the WebKit web content processes that process `pid` started: its
    descendants, since each runs inside the sandbox's bubblewrap processes."""
    parents, programs = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                programs[int(entry)] = cmdline.read().split(b"\0")[0]
        except (OSError, ValueError, IndexError):
            continue

    def descends(child):
        while child in parents and child not in (0, 1):
            child = parents[child]
            if child == pid:
                return True
        return False
    return [p for p, program in programs.items()
            if program.endswith(b"WebKitWebProcess") and descends(p)]


class WebProcessTests(DesktopCase):

    def kill_web_process(self, app):
        [process] = wait_until("the web process", lambda: web_processes(app.process.pid))
        os.kill(process, signal.SIGKILL)
        return process

    def test_a_killed_web_process_brings_the_page_back(self):
        app = self.start_app()
        links = app.open_page("to-links", "links")
        killed = self.kill_web_process(app)
        # The page it showed comes back, as a new document in a new web process, and works.
        again = wait_until("the page back", lambda: [
            e for e in self.desktop.log.find(ev="loaded", page="links")
            if e["doc"] != links["doc"]][:1])[0]
        self.assertEqual(again["history"], links["history"])
        self.assertNotIn(killed, web_processes(app.process.pid))
        app.layout = json.loads(again["layout"])
        app.click("offsite")
        self.assert_handed_off(["https://example.com/x?q=1#f"])
        app.assert_still_shows(self, again)

    def test_the_web_process_cannot_see_the_users_files(self):
        secret = os.path.join(self.desktop.home, "secret.txt")
        with open(secret, "w") as out:
            out.write("only for the user\n")
        self.addCleanup(os.remove, secret)
        app = self.start_app()
        app.loaded("index")
        [process] = wait_until("the web process", lambda: web_processes(app.process.pid))
        # Seen from outside: the program sees the file, the web process does not (it sees only
        # the profile's folders of the home), and it has a mount namespace of its own.
        self.assertTrue(os.path.exists(f"/proc/{app.process.pid}/root{secret}"))
        self.assertFalse(os.path.exists(f"/proc/{process}/root{secret}"))
        self.assertNotEqual(os.readlink(f"/proc/{process}/ns/mnt"),
                            os.readlink(f"/proc/{app.process.pid}/ns/mnt"))
        self.assertEqual(app.close(), 0)

    def test_without_user_namespaces_the_program_ends_with_a_report_that_says_why(self):
        # A user namespace of its own in which no more can be made, and a process without the
        # capabilities that would let bubblewrap do without one: a system whose kernel keeps user
        # namespaces from unprivileged users.
        if subprocess.run(["unshare", "--user", "--map-root-user", "true"],
                          stderr=subprocess.DEVNULL).returncode:
            self.skipTest("no user namespace available to take away")
        no_namespaces = ("echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv "
                         "--securebits +noroot,+noroot_locked,+no_setuid_fixup "
                         "--bounding-set -all --inh-caps -all \"$0\"")
        stderr_path = os.path.join(self.desktop.folder, "no-sandbox.err")
        with open(stderr_path, "w") as stderr:
            process = spawn(["unshare", "--user", "--map-root-user", "sh", "-c", no_namespaces,
                             app_path()], env=self.desktop.env, stderr=stderr)
        self.stack.callback(stop, process)
        self.assertEqual(process.wait(PATIENCE), -signal.SIGABRT)
        with open(stderr_path) as stderr:
            reports = fatal_reports(stderr.read())
        self.assertEqual(len(reports), 1, reports)
        self.assertRegex(reports[0][2], r"^error while running Vantrel: the sandbox for web pages "
                                        r"cannot start: this system does not let a program make "
                                        r"the namespaces it needs .*bubblewrap said: .+$")

    def test_webkits_switch_to_turn_the_sandbox_off_ends_the_program_with_a_report(self):
        # WebKit would run web processes outside the sandbox with it set to anything but "0".
        for value in ("1", ""):
            with self.subTest(value=value):
                stderr_path = os.path.join(self.desktop.folder, "sandbox-off.err")
                env = dict(self.desktop.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=value)
                with open(stderr_path, "w") as stderr:
                    process = spawn([app_path()], env=env, stderr=stderr)
                self.stack.callback(stop, process)
                self.assertEqual(process.wait(PATIENCE), -signal.SIGABRT)
                with open(stderr_path) as stderr:
                    reports = fatal_reports(stderr.read())
                self.assertEqual(len(reports), 1, reports)
                self.assertEqual(reports[0][2], "error while running Vantrel: the sandbox for web "
                                 "pages cannot start: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is "
                                 "set in the environment, which would turn it off; web pages run "
                                 "only inside it")
                self.assertEqual(self.desktop.log.page_requests(), [])

    def test_a_web_process_that_keeps_ending_ends_the_program_with_a_report(self):
        app = self.start_app()
        shown = {app.loaded("index")["doc"]}
        for ending in range(4):
            self.kill_web_process(app)
            if ending < 3:
                page = wait_until("the page back", lambda: [
                    e for e in self.desktop.log.find(ev="loaded", page="index")
                    if e["doc"] not in shown][:1])[0]
                shown.add(page["doc"])
        self.assertEqual(app.process.wait(PATIENCE), -signal.SIGABRT, app.stderr())
        reports = fatal_reports(app.stderr())
        self.assertEqual(len(reports), 1, app.stderr())
        thread, location, message = reports[0]
        self.assertEqual(thread, "main")
        self.assertRegex(location, r"^shell/gtk/main_window\.cpp:\d+$")
        self.assertEqual(message, "the web view's processes keep ending: more than three times "
                                  "within a minute: it crashed")


    def test_a_full_cache_folder_ends_in_a_fatal_report_not_a_blank_window(self):
        # The cache folder on a file system of its own with no space left: the web processes
        # die from it (in Mesa's shader cache or WebKit's caches) as often as they start.
        if subprocess.run(["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("no mount namespace available")
        cache = self.desktop.cache_home
        fill = (f"mount -t tmpfs -o size=256k vantrel-full {cache} && "
                f"(dd if=/dev/zero of={cache}/fill bs=4k 2>/dev/null; true) && exec \"$0\"")
        stderr_path = os.path.join(self.desktop.folder, "full-cache.err")
        with open(stderr_path, "w") as stderr:
            process = spawn(["unshare", "--mount", "sh", "-c", fill, app_path()],
                            env=self.desktop.env, stderr=stderr)
        self.stack.callback(stop, process)
        self.assertEqual(process.wait(60), -signal.SIGABRT)
        with open(stderr_path) as stderr:
            reports = fatal_reports(stderr.read())
        self.assertEqual([message for _, _, message in reports],
                         ["the web view's processes keep ending: more than three times within a "
                          "minute: it crashed"])


class HangBarShot(PermissionBar):
    """The hung-page bar in a screenshot: the strip at the window's top in the colour of its
    first row, with "Wait" and "Reload" last. A hung page does not paint the room the bar takes
    from it, so the bar ends where its colour does, not where the white page begins."""

    def __init__(self, path):
        right_edge = pixels(path, WINDOW_SIZE[0] - 1, 0, 1, 200)
        top = right_edge[0]
        self.height = 0 if top == "FFFFFF" else next(
            (y for y, colour in enumerate(right_edge) if colour != top), 0)
        self.row = pixels(path, 0, self.height // 2, WINDOW_SIZE[0], 1) if self.height else []


class HangTests(PermissionCase):
    """A page whose script loops (tests/site/hang.html): the bar above it offers "Wait" and
    "Reload"."""

    def bar(self, app):
        path = os.path.join(self.desktop.folder, "bar.png")
        self.desktop.display.run("import", "-display", self.desktop.display.name, "-window",
                                 str(app.window), path)
        return HangBarShot(path)

    def open_hang_page(self):
        app = self.start_app()
        page = app.open_page("to-hang", "hang")
        self.assertEqual(self.bar(app).height, 0)
        return app, page

    def hang(self, app, how):
        log = self.desktop.log
        before = len(log.find(ev="hanging"))
        app.click(f"hang-{how}")
        wait_until("the page looping", lambda: len(log.find(ev="hanging")) > before, timeout=10)
        return time.monotonic()

    def click_in_hang_bar(self, app, button):
        allow, block = self.bar(app).buttons().values()
        self.desktop.display.click(app.window, {"Wait": allow, "Reload": block}[button])

    def test_a_page_looping_for_ever_gets_the_bar_and_reload_brings_it_back(self):
        app, page = self.open_hang_page()
        # Ending the page's process to reload it is not one of the failures that end the
        # program: the page can hang and be reloaded again and again.
        for _ in range(4):
            self.hang(app, "forever")
            self.wait_for_bar(app)
            self.click_in_hang_bar(app, "Reload")
            again = wait_until("the page loaded again", lambda: [
                e for e in self.desktop.log.find(ev="loaded", page="hang")
                if e["doc"] != page["doc"]][:1])[0]
            self.assertEqual(again["history"], page["history"])
            self.wait_for_no_bar(app)
            app.layout = json.loads(again["layout"])
            app.assert_still_shows(self, again)
            self.desktop.log.mark()
            page = again
        self.assertEqual(fatal_reports(app.stderr()), [])
        self.assertEqual(app.close(), 0)

    def test_wait_asks_again_while_the_page_hangs_and_the_bar_goes_when_it_answers(self):
        app, page = self.open_hang_page()
        started = self.hang(app, "a-while")
        self.wait_for_bar(app)
        self.click_in_hang_bar(app, "Wait")
        self.wait_for_no_bar(app)
        # Still looping a few seconds later: the question comes back.
        self.wait_for_bar(app)
        self.assertLess(time.monotonic() - started, 14, "the page stopped looping before")
        # The loop ends: the bar goes by itself, and the page is the same document.
        self.desktop.log.wait_for(ev="recovered", doc=page["doc"], timeout=PATIENCE)
        self.wait_for_no_bar(app)
        app.assert_still_shows(self, page)
        self.assertEqual(self.desktop.log.find(ev="loaded", page="hang"), [page])


def start_session_bus(stack, desktop):
    """A private D-Bus session bus for the fixture; returns its address."""
    process = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                    env=desktop.env, stdout=subprocess.PIPE)
    stack.callback(stop, process)
    address = process.stdout.readline().decode().strip()
    if not address:
        raise RuntimeError(f"dbus-daemon did not start (exit status {process.poll()})")
    return address


class SingleInstanceTests(DesktopCase):
    """With a session bus, the first start owns the profile; later starts open their window in
    it. Without one (every other test), each start runs alone."""

    TIME_LIMIT = 240
    ROUNDS = 10

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bus_env = dict(cls.desktop.env,
                           DBUS_SESSION_BUS_ADDRESS=start_session_bus(cls.stack, cls.desktop))

    def open_storage(self, window, seen_documents):
        """In `window`, follows the start page's link to the storage page; returns its
        "stored" report and its layout."""
        log = self.desktop.log
        fresh = lambda ev, page: [e for e in log.find(ev=ev, page=page)
                                  if e["doc"] not in seen_documents][:1]
        index = wait_until("the window's start page", lambda: fresh("loaded", "index"))[0]
        seen_documents.add(index["doc"])
        self.desktop.display.click(window, json.loads(index["layout"])["to-storage"])
        loaded = wait_until("the storage page", lambda: fresh("loaded", "storage"))[0]
        stored = wait_until("its report of what is stored",
                            lambda: log.find(ev="stored", doc=loaded["doc"]))[0]
        seen_documents.add(loaded["doc"])
        return stored, json.loads(loaded["layout"])

    def test_two_windows_of_one_instance_keep_what_both_store_at_once(self):
        display = self.desktop.display
        written = []
        for round_number in range(self.ROUNDS + 1):
            self.desktop.log.mark()
            first = App(self.desktop, self.stack, env=self.bus_env)
            display.xdotool("windowmove", "--sync", str(first.window), "0", "0")
            seen = set()
            stored, first_layout = self.open_storage(first.window, seen)
            # Everything both windows wrote in the rounds before survived the restart.
            self.assertEqual((stored["local"], stored["database"]),
                             (",".join(sorted(written)),) * 2, f"round {round_number}")
            if round_number == self.ROUNDS:
                self.assertEqual(first.close(), 0)
                break

            second_start = spawn([app_path()], env=self.bus_env)
            self.assertEqual(second_start.wait(PATIENCE), 0)
            windows = wait_until("a second window of the first instance",
                                 lambda: len(first.windows()) == 2 and first.windows())
            second = next(window for window in windows if window != first.window)
            display.xdotool("windowmove", "--sync", str(second), "640", "260")
            _, second_layout = self.open_storage(second, seen)

            # Both write at the same moment: one xdotool run clicks both buttons.
            display.xdotool(
                "mousemove", "--window", str(first.window), *map(str, first_layout["write"]),
                "click", "1",
                "mousemove", "--window", str(second), *map(str, second_layout["write"]),
                "click", "1")
            reports = wait_until("both writes", lambda: len(
                self.desktop.log.find(ev="written")) == 2 and self.desktop.log.find(ev="written"))
            self.assertEqual([r["error"] for r in reports], ["", ""], f"round {round_number}")
            written += [r["key"] for r in reports]

            display.request_close(second)
            wait_until("one window left", lambda: first.windows() == [first.window])
            self.assertEqual(first.close(), 0)

    def test_a_start_with_another_data_folder_runs_on_its_own(self):
        first = App(self.desktop, self.stack, env=self.bus_env)
        first.loaded("index")
        elsewhere = os.path.join(self.desktop.folder, "elsewhere")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        second = App(self.desktop, self.stack, env=dict(self.bus_env, XDG_DATA_HOME=elsewhere))
        wait_until("the second profile", lambda: os.path.isdir(
            os.path.join(elsewhere, APP_IDENTIFIER)))
        self.assertNotEqual(first.process.pid, second.process.pid)
        self.assertEqual((first.windows(), second.windows()), ([first.window], [second.window]))
        # A start with the first one's profile still goes to the first process.
        self.assertEqual(spawn([app_path()], env=self.bus_env).wait(PATIENCE), 0)
        wait_until("a second window of the first process", lambda: len(first.windows()) == 2)
        self.assertEqual(second.windows(), [second.window])
        self.assertEqual(second.close(), 0)
        for window in first.windows():
            self.desktop.display.request_close(window)
        self.assertEqual(first.process.wait(PATIENCE), 0)

    def test_a_build_for_the_real_address_runs_beside_this_one_with_its_own_profile(self):
        default_build = os.environ.get("VANTREL_E2E_DEFAULT_APP", "")
        if not os.access(default_build, os.X_OK):
            self.skipTest("no build for the real address (the debug preset's) to run beside")
        ours = App(self.desktop, self.stack, env=self.bus_env)
        ours.loaded("index")
        real = App(self.desktop, self.stack, env=self.bus_env, program=default_build)
        self.assertNotEqual(ours.process.pid, real.process.pid)
        self.assertEqual((ours.windows(), real.windows()), ([ours.window], [real.window]))
        for identifier in (APP_IDENTIFIER, PRODUCT_IDENTIFIER):
            wait_until(f"the profile {identifier}", lambda: os.path.isdir(
                os.path.join(self.desktop.data_home, identifier)))
        self.assertEqual(real.close(), 0)
        self.assertEqual(ours.close(), 0)

    def test_without_a_session_bus_each_start_runs_alone(self):
        first = self.start_app()
        second = self.start_app()
        self.assertNotEqual(first.process.pid, second.process.pid)
        self.assertEqual((first.windows(), second.windows()), ([first.window], [second.window]))
        self.assertEqual(second.close(), 0)
        self.assertEqual(first.close(), 0)


# Failures at start-up: no display or server needed ------------------------------------------

def run_headless(env, limit=None):
    """Runs vantrel-desktop to its end; returns (exit status, standard error)."""
    def restrict():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    done = subprocess.run([app_path()], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          preexec_fn=restrict, timeout=30, text=True, errors="replace")
    return done.returncode, done.stderr


def fatal_reports(stderr):
    """The fatal reports in `stderr`, each as (thread, source location, message)."""
    return re.findall(r"^vantrel-desktop: fatal error on thread '([^']*)' at ([^:\n]+:\d+): (.*)$",
                      stderr, re.MULTILINE)


class StartupFailureTests(unittest.TestCase):

    def setUp(self):
        self.home = temporary_folder(self.enterContext(contextlib.ExitStack()))
        # No DISPLAY: should start-up get past the configuration, it fails right after.
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                    "XDG_DATA_HOME": self.home, "XDG_CACHE_HOME": self.home,
                    "XDG_CONFIG_HOME": self.home}
        self.enterContext(TimeLimit(TEST_TIME_LIMIT))

    def test_run_failure_is_one_fatal_report_and_an_abort(self):
        unused = next(n for n in range(99, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        for display in (None, f":{unused}"):
            with self.subTest(display=display):
                env = dict(self.env, **({"DISPLAY": display} if display else {}))
                status, stderr = run_headless(env)
                self.assertEqual(status, -signal.SIGABRT, stderr)
                reports = fatal_reports(stderr)
                self.assertEqual(len(reports), 1, stderr)
                thread, location, message = reports[0]
                self.assertEqual(thread, "main")
                self.assertRegex(location, r"^src/main\.cpp:\d+$")
                self.assertTrue(message.startswith("error while running Vantrel: "), stderr)
                self.assertGreater(len(message), len("error while running Vantrel: "))

    def test_refused_configuration_thread_is_one_fatal_report_and_an_abort(self):
        # Under an address-space limit (RLIMIT_AS) the system refuses the configuration thread's
        # 8 MiB stack once what the program mapped before leaves less than that. Below some
        # limit nothing gets that far (the loader or a library's start-up fails, without a
        # report); above it the program reaches the run operation, which fails for want of a
        # display. In between lies a band of limits, as wide as the stack, in which only the
        # thread is refused. Where the band lies depends on the libraries, so it is searched.
        MIB = 1 << 20

        def outcome(limit):
            status, stderr = run_headless(self.env, limit)
            return status, stderr, fatal_reports(stderr)

        def lowest(predicate, low=16 * MIB, high=4096 * MIB):
            self.assertTrue(predicate(high))
            while high - low > 64 * 1024:
                middle = (low + high) // 2
                low, high = (low, middle) if predicate(middle) else (middle, high)
            return high

        band_start = lowest(lambda limit: outcome(limit)[2])
        band_end = lowest(lambda limit: any(message.startswith("error while running Vantrel")
                                            for _, _, message in outcome(limit)[2]))
        self.assertGreaterEqual(band_end - band_start, 8 * MIB - 128 * 1024)
        self.assertLess(band_end - band_start, 12 * MIB)

        status, stderr, reports = outcome(band_start + (band_end - band_start) // 2)
        self.assertEqual(status, -signal.SIGABRT, stderr)
        self.assertEqual(len(reports), 1, stderr)
        thread, location, message = reports[0]
        self.assertEqual(thread, "main")
        self.assertRegex(location, r"^src/main\.cpp:\d+$")
        self.assertRegex(message, r"^unable to create thread with 8MiB stack: .+ \(os error \d+\)$")


# Browser keys ----------------------------------------------------------------------------------

class BrowserKeyTests(DesktopCase):
    """The browser keys that WebView2 keeps active, pressed as a user does, and the mouse's back
    and forward buttons."""

    def wait_for_new_document(self, page, seen):
        """Waits for `page` to report a load of a document not in `seen`; adds it there."""
        event = wait_until(f"a new {page} document", lambda: [
            e for e in self.desktop.log.find(ev="loaded", page=page) if e["doc"] not in seen])[0]
        seen.add(event["doc"])
        return event

    def test_reload_keys_load_the_page_again_and_bypass_the_cache_with_ctrl_or_shift(self):
        app = self.start_app()
        log = self.desktop.log
        seen = {app.loaded("index")["doc"]}
        for keys in ("F5", "ctrl+r"):
            with self.subTest(keys=keys):
                log.mark()
                app.key(keys)
                self.wait_for_new_document("index", seen)
                self.assertIn("GET /", log.page_requests())

        app.click("to-cache")
        seen.add(app.loaded("cache")["doc"])
        self.assertEqual(log.page_requests().count("GET /cacheable.js"), 1)
        # A plain reload takes the script, fresh for an hour, from the cache...
        log.mark()
        app.key("F5")
        self.wait_for_new_document("cache", seen)
        self.assertIn("GET /cache.html", log.page_requests())
        self.assertNotIn("GET /cacheable.js", log.page_requests())
        # ...a reload that bypasses the cache asks the server for it again.
        for keys in ("ctrl+shift+r", "ctrl+F5", "shift+F5"):
            with self.subTest(keys=keys):
                log.mark()
                app.key(keys)
                self.wait_for_new_document("cache", seen)
                self.assertIn("GET /cacheable.js", log.page_requests())
        self.assert_nothing_handed_off()

    def wait_shown_again(self, event):
        """Waits for the page that sent `event` to show again after a step in the history: the
        same document from the page cache, or the page loaded anew."""
        log = self.desktop.log
        page, doc = event["page"], event["doc"]
        wait_until(f"the {page} page shown again", lambda: (
            log.find(ev="pageshow", page=page, doc=doc) or log.find(ev="loaded", page=page)))

    def test_back_and_forward_keys_and_mouse_buttons_walk_the_history(self):
        app = self.start_app()
        log = self.desktop.log
        start = app.loaded("index")
        links = app.open_page("to-links", "links")
        links_layout = dict(app.layout)
        log.mark()
        app.key("alt+Left")
        self.wait_shown_again(start)
        log.mark()
        app.key("alt+Right")
        self.wait_shown_again(links)

        # The back button with the pointer on a link: it goes back, and WebKit does not take it
        # for a click on the link.
        log.mark()
        x, y = links_layout["same-origin"]
        self.desktop.display.xdotool("mousemove", "--window", str(app.window), str(x), str(y),
                                     "click", "8")
        self.wait_shown_again(start)
        log.mark()
        self.desktop.display.xdotool("click", "9")
        self.wait_shown_again(links)
        self.assertNotIn("GET /index.html?from=links", log.page_requests())
        self.assert_nothing_handed_off()

    def test_find_bar_finds_moves_between_matches_and_closes_with_escape(self):
        app = self.start_app()
        find = app.open_page("to-find", "find")
        log = self.desktop.log
        app.click("measure")
        full = log.wait_for(ev="measure")

        app.key("ctrl+f")
        # The bar takes room at the top of the window: the page gets smaller.
        wait_until("the page making room for the find bar", lambda: [
            e for e in log.find(ev="resize") if int(e["height"]) < int(full["height"])])

        def scrolled(low, high):
            return wait_until(f"the page scrolled to between {low} and {high}", lambda: [
                e for e in log.find(ev="scroll") if low < int(e["y"]) <= high])[-1]

        # What is typed goes to the bar's entry, and the search scrolls to the first match, far
        # down; Enter goes on to the second, Shift+Enter back to the first.
        log.mark()
        self.desktop.display.xdotool("type", "--delay", "60", "QUOKKA")
        scrolled(3000, 4000)
        log.mark()
        app.key("Return")
        scrolled(7000, 8000)
        log.mark()
        app.key("shift+Return")
        scrolled(3000, 4000)
        log.mark()
        app.key("F3")  # the next match, by the browser key
        scrolled(7000, 8000)

        log.mark()
        app.key("Escape")
        wait_until("the page at its full height again", lambda: [
            e for e in log.find(ev="resize") if e["height"] == full["height"]])
        # Nothing typed reached the page; now the keyboard is the page's again, and the page is
        # the same document.
        self.assertEqual(log.find(ev="keydown"), [])
        app.key("k")
        self.assertEqual(log.wait_for(ev="keydown", key="k")["doc"], find["doc"])
        self.assertEqual(log.find(ev="pagehide"), [])

    def test_zoom_and_developer_tools_keys_change_nothing(self):
        app = self.start_app()
        find = app.open_page("to-find", "find")
        log = self.desktop.log
        display = self.desktop.display
        app.click("measure")
        before = log.wait_for(ev="measure")

        log.mark()
        app.key("ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+minus",
                "ctrl+KP_Subtract")
        x, y = app.layout["measure"]
        display.xdotool("mousemove", "--window", str(app.window), str(x), str(y + 200),
                        "keydown", "ctrl", "click", "4", "click", "4", "click", "5", "keyup", "ctrl")
        # Should Ctrl+wheel have scrolled the page (smoothly, for a while), back to its top before
        # "measure" is clicked again.
        time.sleep(QUIET_PERIOD)
        app.key("Home")
        if log.find(ev="scroll"):
            wait_until("the page back at its top", lambda: log.find(ev="scroll")[-1]["y"] == "0")
        app.key("F12", "ctrl+shift+i", "ctrl+shift+j", "ctrl+shift+c")
        # They reach the page as any key does.
        log.wait_for(ev="keydown", key="F12")
        time.sleep(QUIET_PERIOD)
        app.click("measure")
        after = log.wait_for(ev="measure")
        fields = ("width", "height", "ratio", "scale")
        self.assertEqual([after[f] for f in fields], [before[f] for f in fields])
        self.assertEqual(log.find(ev="resize"), [])  # nothing zoomed, nothing docked
        self.assertEqual(app.windows(), [app.window])  # no inspector window
        app.key("ctrl+0")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(log.find(ev="resize"), [])
        app.assert_still_shows(self, find)

    def test_browser_keys_work_on_a_cyrillic_layout(self):
        # Russian first, English second, the Russian one active: the key that types "к" there is
        # the one that types "r" in the English one, and Ctrl with it reloads, as in browsers.
        display = self.desktop.display
        display.run("setxkbmap", "-display", display.name, "-layout", "ru,us")
        self.addCleanup(display.run, "setxkbmap", "-display", display.name, "-layout", "us")
        app = self.start_app()
        seen = {app.open_page("to-find", "find")["doc"]}
        app.key("ctrl+Cyrillic_ka")
        reloaded = self.wait_for_new_document("find", seen)
        app.key("Cyrillic_ka")  # without Ctrl, the page gets the letter
        self.assertEqual(self.desktop.log.wait_for(ev="keydown", doc=reloaded["doc"])["key"], "к")

    def test_print_key_opens_the_print_dialog(self):
        app = self.start_app()
        start = app.loaded("index")
        app.key("ctrl+p")
        dialog = wait_until("the print dialog", lambda: [
            w for w in app.windows() if w != app.window])[0]
        self.desktop.display.xdotool("windowfocus", "--sync", str(dialog), "key", "Escape")
        wait_until("the print dialog closed", lambda: app.windows() == [app.window])
        app.assert_still_shows(self, start)


class PrintTests(DesktopCase):
    """window.print() in a loop (tests/site/print.html): a dialog only after the user's input,
    at most one, and the window closes while it is open."""

    def dialogs(self, app):
        return [w for w in app.windows() if w != app.window]

    def assert_closes_quickly(self, app):
        self.desktop.display.request_close(app.window)
        self.assertEqual(app.process.wait(5), 0, app.stderr())

    def test_a_print_loop_without_the_users_input_opens_nothing(self):
        app = self.start_app()
        # The click on the link led away: it is not the new page's to print with.
        app.open_page("to-print-at-load", "print")
        wait_until("the page calling print() ten times", lambda: self.desktop.log.find(
            ev="printed", calls="10"))
        self.assertEqual(self.dialogs(app), [])
        self.assert_closes_quickly(app)

    def test_a_print_loop_after_a_click_opens_one_dialog_and_the_window_still_closes(self):
        app = self.start_app()
        app.open_page("to-print", "print")
        app.click("print-loop")
        wait_until("the print dialog", lambda: self.dialogs(app))
        wait_until("the page calling print() ten times", lambda: self.desktop.log.find(
            ev="printed", calls="10"))
        self.assertEqual(len(self.dialogs(app)), 1)
        self.assert_closes_quickly(app)


# The error page --------------------------------------------------------------------------------

class Listener:
    """A plain TCP listener on the application's port in place of its server, recording when
    connections come. Its `mode`:
        "close"       closes each connection at once, as a server that is not up yet;
        "silent"      keeps each connection open and never sends anything;
        "tls-silent"  completes the TLS handshake, then never answers the request."""

    def __init__(self, mode):
        self.mode = mode
        self.times = []
        self.held = []
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.socket = socket.socket()
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", APP_PORT))
        self.socket.listen(64)
        self.socket.settimeout(0.1)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.done.is_set():
            try:
                connection, _ = self.socket.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self.lock:
                self.times.append(time.monotonic())
                if self.mode == "close":
                    connection.close()
                    continue
                self.held.append(connection)
            if self.mode == "tls-silent":
                threading.Thread(target=self._handshake, args=(connection,), daemon=True).start()

    def _handshake(self, connection):
        certificate = os.environ.get("VANTREL_E2E_CERTIFICATE", "")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(certificate, "cert.pem"),
                                os.path.join(certificate, "key.pem"))
        connection.settimeout(PATIENCE)
        try:
            secured = context.wrap_socket(connection, server_side=True)
        except (OSError, ssl.SSLError):
            return
        with self.lock:
            self.held.append(secured)

    def attempts(self):
        with self.lock:
            return list(self.times)

    def close(self):
        self.done.set()
        self.thread.join()
        self.socket.close()
        with self.lock:
            for connection in self.held:
                connection.close()
            self.held.clear()


class ErrorPageTests(DesktopCase):
    """The application's server down, silent or back: our error page, its retries, and the
    application once its server answers."""

    def setUp(self):
        super().setUp()
        self.desktop.stop_app_server()
        self.addCleanup(self.desktop.start_app_server)

    def listen(self, mode):
        listener = Listener(mode)
        self.addCleanup(listener.close)  # before the server starts again
        return listener

    def server_back(self, listener):
        listener.close()
        self.desktop.start_app_server()

    def wait_for_text(self, app, *phrases, timeout=PATIENCE):
        """The text of the page shown once it holds every phrase."""
        def shown():
            text = app.page_text()
            return text if all(phrase in text for phrase in phrases) else None
        return wait_until(f"a page saying {phrases}", shown, timeout=timeout)

    @staticmethod
    def tries(listener):
        """The listener's connections grouped into tries, each as (first, last) time. The
        program's first load opens a connection ahead as it starts (a preconnection), before its
        web process is up to send the request: 0.5 to 2 s earlier, measured on a busy machine,
        so the first two connections are one try. Later loads may open a preconnection up to
        about 1.3 s before their own; retries are at least 2 s apart."""
        groups = []
        for index, moment in enumerate(listener.attempts()):
            if groups and (index == 1 or moment - groups[-1][1] < 1.5):
                groups[-1][1] = moment
            else:
                groups.append([moment, moment])
        return [tuple(group) for group in groups]

    def wait_for_tries(self, listener, count, timeout=PATIENCE):
        def enough():
            tries = self.tries(listener)
            return tries if len(tries) >= count else None
        tries = wait_until(f"{count} tries to connect", enough, timeout=timeout)
        time.sleep(1.0)  # any second connection of the last try
        return tries[:count]

    def test_unreachable_server_shows_the_error_page_and_the_app_comes_without_a_click(self):
        listener = self.listen("close")
        app = self.start_app()
        text = self.wait_for_text(app, "Vantrel cannot be reached", "Try again")
        self.assertIn(f"https://127.0.0.1:{APP_PORT}/", text)
        # Retries 2, 4 and 8 s after each failure.
        tries = self.wait_for_tries(listener, 4, timeout=30)
        gaps = [later[0] - earlier[1] for earlier, later in zip(tries, tries[1:])]
        for gap, expected in zip(gaps, (2, 4, 8)):
            self.assertGreater(gap, expected - 0.5, gaps)
            self.assertLess(gap, expected + 2.5, gaps)
        self.assertEqual(self.desktop.handed_off(), [])

        # The server comes up: the next retry, at most 16 s later, finds it.
        self.server_back(listener)
        self.assertEqual(app.loaded("index", timeout=25)["history"], "1")
        self.assert_nothing_handed_off()

    def test_try_again_and_reload_keys_try_the_address_at_once(self):
        listener = self.listen("close")
        app = self.start_app()
        self.wait_for_text(app, "Vantrel cannot be reached")
        # Tries at 0, 2, 6 and 14 s: the next scheduled one is 16 s away.
        self.wait_for_tries(listener, 4, timeout=30)
        for keys in ("Return", "F5", "ctrl+r"):  # Return presses the focused "Try again"
            with self.subTest(keys=keys):
                count = len(listener.attempts())
                time.sleep(0.5)  # the error page shown again after the last attempt
                app.key(keys)
                wait_until(f"an attempt after {keys}",
                           lambda: len(listener.attempts()) > count, timeout=3)
        self.server_back(listener)
        app.key("F5")
        app.loaded("index", timeout=5)

    def test_server_that_accepts_and_never_answers_is_shown_as_timed_out(self):
        # WebKitGTK gives up on the TLS handshake after about 10 s, as "Operation was cancelled".
        listener = self.listen("silent")
        app = self.start_app()
        text = self.wait_for_text(app, "Vantrel cannot be reached", "timed out", timeout=30)
        self.assertNotIn("cancelled", text.lower())
        self.server_back(listener)
        app.key("F5")
        app.loaded("index", timeout=10)

    def test_request_without_an_answer_is_waited_for_and_never_tried_again(self):
        # No time limit: the load stays in progress, without an error page and without another
        # try, until the user reloads.
        listener = self.listen("tls-silent")
        app = self.start_app()
        self.wait_for_tries(listener, 1)
        time.sleep(35)
        self.assertEqual(len(self.tries(listener)), 1)
        self.assertNotIn("cannot be reached", app.page_text())
        self.server_back(listener)
        app.key("F5")
        app.loaded("index", timeout=10)

    def test_network_coming_back_tries_the_address_at_once(self):
        if not os.environ.get("VANTREL_E2E_NETNS"):
            self.skipTest("changes the routes of a network namespace of its own only")
        listener = self.listen("close")
        app = self.start_app()
        self.wait_for_text(app, "Vantrel cannot be reached")
        self.wait_for_tries(listener, 4, timeout=30)  # the next scheduled one is 16 s away
        self.server_back(listener)
        # A default route makes GIO's network monitor report the network available.
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
        self.addCleanup(subprocess.run, ["ip", "route", "del", "default", "dev", "lo"])
        app.loaded("index", timeout=5)


# Isolation ---------------------------------------------------------------------------------

def enter_own_namespaces():
    """Re-runs this script in a network and a mount namespace of its own, if `unshare` permits;
    there only 127.0.0.1 exists and port 47443 is ours alone. Returns the exit status, or None to
    run here.

    The mount namespace is for the X server's socket file. In a network namespace of its own each
    run's Xvfb gets display :0 (its abstract socket "@/tmp/.X11-unix/X0" is the namespace's), and
    each replaces the file /tmp/.X11-unix/X0 with its own, and removes it when it ends. The
    program reaches its Xvfb through the abstract socket; its web processes cannot, since WebKit's
    sandbox gives them a network namespace of their own, so they reach X through the file alone.
    With the folder shared, another run on the machine takes that file away or over, and the web
    process either cannot open the display (WebKit then ends the program: "readPIDFromPeer:
    Unexpected short read") or draws on another run's screen. private_x_socket_folder() gives the
    run a folder of its own."""
    if os.environ.get("VANTREL_E2E_NETNS") or not shutil.which("unshare"):
        return None
    flags = ["--net", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    if subprocess.run(["unshare", *flags, "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("note: no network namespace available; using the host's loopback", file=sys.stderr)
        return None
    env = dict(os.environ, VANTREL_E2E_NETNS="1")
    child = subprocess.Popen(["unshare", *flags, sys.executable, os.path.abspath(sys.argv[0]),
                              *sys.argv[1:]], env=env)

    def forward(signum, frame):
        child.send_signal(signum)
    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    return child.wait()


def private_x_socket_folder():
    """An empty /tmp/.X11-unix that only this run's mount namespace sees (unshare makes its mounts
    private: nothing of them reaches the machine's)."""
    folder = "/tmp/.X11-unix"
    os.makedirs(folder, mode=0o1777, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777,size=1m", "vantrel-e2e-x11", folder],
                   check=True)


def bring_up_loopback():
    """A new network namespace starts with its loopback interface down."""
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(sock, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(sock, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def main():
    """Runs the test classes named on the command line, from the module run as the script (this
    one, or a module of one feature group that imports this one's fixtures)."""
    status = enter_own_namespaces()
    if status is not None:
        sys.exit(status)
    if os.environ.get("VANTREL_E2E_NETNS"):
        bring_up_loopback()
        private_x_socket_folder()
    signal.signal(signal.SIGTERM, stop_all)
    signal.signal(signal.SIGINT, stop_all)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
