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
"""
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
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(os.path.dirname(HERE), "site")
SERVER = os.path.join(HERE, "serve_https.py")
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


def wait_until(what, probe, timeout=PATIENCE, interval=0.1):
    """Polls probe() until it returns something true, and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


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
        """Ids of the mapped top-level windows of process `pid` (by _NET_WM_PID)."""
        out = self.xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(line) for line in out.split()]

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
    return RequestLog(log_path)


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

        self.display = XDisplay(start_xvfb(stack))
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
        if os.path.exists(self.record):
            os.remove(self.record)
        for folder in (os.path.join(self.data_home, "com.vantrel.desktop"),
                       os.path.join(self.cache_home, "com.vantrel.desktop"), self.downloads):
            shutil.rmtree(folder, ignore_errors=True)
        self.log.mark()
        self.other_log.mark()


class App:
    """One run of vantrel-desktop on the fixture's display."""

    def __init__(self, desktop, stack):
        self.desktop = desktop
        self.display = desktop.display
        self.stderr_path = os.path.join(desktop.folder, f"app-{time.monotonic_ns()}.err")
        with open(self.stderr_path, "w") as stderr:
            self.process = spawn([app_path()], env=desktop.env, stderr=stderr)
        stack.callback(stop, self.process)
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

    def loaded(self, page, **match):
        """Waits for `page` to report that it loaded; remembers where its targets are."""
        event = self.desktop.log.wait_for(ev="loaded", page=page, **match)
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

    def close(self):
        """Closes the window as a user does and returns the exit status."""
        self.display.request_close(self.window)
        try:
            return self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            raise AssertionError("vantrel-desktop did not end after its window was closed")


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
        self.enterContext(TimeLimit(TEST_TIME_LIMIT))
        self.desktop.reset()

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


# Isolation ---------------------------------------------------------------------------------

def enter_network_namespace():
    """Re-runs this script in a network namespace of its own, if `unshare` permits; there only
    127.0.0.1 exists and port 47443 is ours alone. Returns the exit status, or None to run here."""
    if os.environ.get("VANTREL_E2E_NETNS") or not shutil.which("unshare"):
        return None
    flags = ["--net"] if os.geteuid() == 0 else ["--net", "--map-root-user"]
    if subprocess.run(["unshare", *flags, "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("note: no network namespace available; using the host's loopback", file=sys.stderr)
        return None
    env = dict(os.environ, VANTREL_E2E_NETNS="1")
    child = subprocess.Popen(["unshare", *flags, sys.executable, os.path.abspath(__file__),
                              *sys.argv[1:]], env=env)

    def forward(signum, frame):
        child.send_signal(signum)
    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    return child.wait()


def bring_up_loopback():
    """A new network namespace starts with its loopback interface down."""
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(sock, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(sock, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


if __name__ == "__main__":
    status = enter_network_namespace()
    if status is not None:
        sys.exit(status)
    if os.environ.get("VANTREL_E2E_NETNS"):
        bring_up_loopback()
    signal.signal(signal.SIGTERM, stop_all)
    signal.signal(signal.SIGINT, stop_all)
    unittest.main(verbosity=2)
