#!/usr/bin/env python3
"""How the program's window behaves as the user and the system drive it, under Wine.

The program runs beside the fake WebView2 runtime in its live mode, which records the controller's
window-level calls (bounds, visibility, focus, position, reload, close) and raises the runtime's
events on request, and beside a fake dwmapi.dll, which records the title bar's theme. The window
itself is real: window_inspector.exe drives it from another process with real window messages
(show, resize, move, activate, the system's setting broadcast) and reads where it is.

Usage: window_behaviour_test.py <wine64> <program.exe> <fake WebView2Loader.dll> <fake dwmapi.dll>
         <window_inspector.exe> <application address> <win32_backend_test.exe>"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from checking import wait_until  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import private_display  # noqa: E402

WINE, PROGRAM, FAKE_LOADER, FAKE_DWMAPI, INSPECTOR, APP_URL, BACKEND_TEST = sys.argv[1:8]
del sys.argv[1:8]
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")

# The fake runtime's events (window_inspector runtime <n> <wparam> posts WM_APP + n).
PROCESS_FAILED, MOVE_FOCUS_REQUESTED, NAVIGATE_TO_SECOND_PAGE, CHANGE_DPI = 8, 9, 10, 11
RELEASE_HELD, PAGE_ANSWERS, PAGE_FULL_SCREEN, PAGE_CLOSE_REQUEST = 12, 13, 14, 15
BROWSER_PROCESS_EXITED, RENDER_PROCESS_EXITED, RENDER_PROCESS_UNRESPONSIVE = 0, 1, 2
PROGRAMMATIC, NEXT, PREVIOUS = 0, 1, 2
IMMERSIVE_DARK_MODE, IMMERSIVE_DARK_MODE_1809 = 20, 19
FAIL_FAST_STATUS = 9  # the Windows status 0xC0000409 as Wine reports it
# Wine checks its heap on every allocation and free, and reports what it finds on standard error.
HEAP_CHECKING = "-all,warn+heap"
# What Wine writes when the program breaks its heap or faults.
WINE_FAULTS = ("err:heap", "warn:heap", "Unhandled page fault", "Unhandled exception",
               "page fault on")
# What the fake runtime records when the back end mishandles its objects.
REFERENCE_FAULTS = ("leaked", "released_twice", "never_closed")


def wine(*arguments, env=None):
    return subprocess.run([WINE, *arguments], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60, check=False)


def set_registry(key, name, kind, value, env):
    wine("reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f", env=env)


def restart_wine():
    """Stops the prefix's wineserver, so that the next Wine process starts on the current screen
    and reads the display settings anew."""
    subprocess.run([WINESERVER, "-k"], stdin=subprocess.DEVNULL, capture_output=True, check=False)
    subprocess.run([WINESERVER, "-w"], stdin=subprocess.DEVNULL, capture_output=True, check=False)


class Session:
    """One run of the program in a folder of its own, with a record of its own."""

    def __init__(self, env, hold=None):
        """`hold`: the completion ("environment", "controller") the fake runtime keeps back until
        the test releases it; the session then waits only for the window."""
        self.work = tempfile.mkdtemp(prefix="window-behaviour-")
        app, self.record = os.path.join(self.work, "app"), os.path.join(self.work, "record")
        os.mkdir(app)
        os.mkdir(self.record)
        shutil.copy(PROGRAM, app)
        shutil.copy(FAKE_LOADER, os.path.join(app, "WebView2Loader.dll"))
        shutil.copy(FAKE_DWMAPI, os.path.join(app, "dwmapi.dll"))
        self.env = dict(env, VANTREL_WEBVIEW2_MODE="live",
                        VANTREL_WEBVIEW2_RECORD="Z:" + self.record.replace("/", "\\"),
                        WINEDLLOVERRIDES=env.get("WINEDLLOVERRIDES", "") + ";dwmapi=n,b")
        if hold:
            self.env["VANTREL_WEBVIEW2_HOLD"] = hold
        program_env = dict(self.env, WINEDEBUG=HEAP_CHECKING)
        self.stderr = open(os.path.join(self.work, "stderr.txt"), "w+b")
        self.program = subprocess.Popen([WINE, os.path.join(app, os.path.basename(PROGRAM))],
                                        env=program_env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        if hold:
            wait_until("the held completion", lambda: self.named("completion_held"))
        else:
            wait_until("the web view's creation",
                       lambda: self.named("controller_handler_returned"))
        wait_until("the window", lambda: self.inspect() is not None)

    def calls(self):
        path = os.path.join(self.record, "record.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as file:
            return [json.loads(line) for line in file if line.endswith("\n")]

    def named(self, call, since=0):
        return [entry for entry in self.calls()[since:] if entry["call"] == call]

    def mark(self):
        return len(self.calls())

    def inspector(self, *arguments):
        done = wine(INSPECTOR, *arguments, env=self.env)
        if done.returncode != 0:
            return None
        return dict(line.split("=", 1) for line in done.stdout.replace("\r", "").splitlines()
                    if "=" in line)

    def inspect(self):
        return self.inspector("main")

    def drive(self, *arguments, settle=0.5):
        """Drives the window, then waits until its messages have been handled."""
        result = self.inspector(*arguments)
        time.sleep(settle)
        return result

    def runtime(self, event, wparam=0):
        return self.drive("runtime", str(event), str(wparam))

    def end(self):
        """Closes the window if it is still there; returns the exit status and standard error.
        A heap error or fault that Wine reported, and a reference to the runtime's objects that
        was leaked or released twice, fail the test here."""
        if self.program.poll() is None:
            self.inspector("close")
        try:
            status = self.program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.program.kill()
            status = self.program.wait()
        self.stderr.seek(0)
        errors = self.stderr.read().decode(errors="replace").replace("\r", "")
        self.stderr.close()
        faults = [entry for entry in self.calls() if entry["call"] in REFERENCE_FAULTS]
        detached = status == 0 and not self.named("process_detach")
        shutil.rmtree(self.work, ignore_errors=True)
        if any(fault in errors for fault in WINE_FAULTS):
            raise AssertionError(f"Wine reported a fault (status {status}): {errors}")
        if faults:
            raise AssertionError(f"the runtime's objects were mishandled: {faults}")
        if detached:
            raise AssertionError("the fake runtime's reference check did not run at the end")
        return status, errors


def client_rect(window):
    width, height = (int(value) for value in window["client"].split("x"))
    return [0, 0, width, height]


def rectangle(text):
    """'x,y,WxH' -> (x, y, width, height)"""
    position, size = text.rsplit(",", 1)
    x, y = (int(value) for value in position.split(","))
    width, height = (int(value) for value in size.split("x"))
    return x, y, width, height


class SessionCase(unittest.TestCase):
    """One program for the whole class, which must end with status 0."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session(os.environ)

    @classmethod
    def tearDownClass(cls):
        status, errors = cls.session.end()
        if status != 0:
            raise AssertionError(f"the program ended with status {status}: {errors}")


class WindowFollowing(SessionCase):
    """Bounds, visibility, position and focus follow the real window, on the test screen."""

    def last_bounds(self, since):
        bounds = self.session.named("put_Bounds", since)
        return bounds[-1]["rect"] if bounds else None

    def test_bounds_equal_the_client_area_after_every_change(self):
        session = self.session
        session.drive("show", "restore")
        for step in (("resize", "1100", "760"), ("show", "maximize"), ("show", "restore"),
                     ("runtime", str(CHANGE_DPI), "144"), ("resize", "1288", "847")):
            with self.subTest(step=step):
                mark = session.mark()
                session.drive(*step)
                window = session.inspect()
                self.assertEqual(window["state"], "maximized" if step[1] == "maximize" else "normal")
                # The web view's bounds follow once the window's messages are handled, which
                # takes longer on a busy machine.
                wait_until("the bounds of the client area",
                           lambda: self.last_bounds(mark) == client_rect(session.inspect()),
                           timeout=10)
        dpi_change = session.named("WM_DPICHANGED")[-1]
        self.assertEqual(dpi_change["dpi"], 144)

    def test_hidden_while_minimised_and_shown_again_on_restore(self):
        session = self.session
        session.drive("show", "restore")
        mark = session.mark()
        session.drive("show", "minimize")
        self.assertEqual(session.inspect()["state"], "minimized")
        visible = session.named("put_IsVisible", mark)
        self.assertTrue(visible and visible[-1]["value"] is False, visible)
        self.assertEqual(self.last_bounds(mark), None, "bounds set while minimised")
        mark = session.mark()
        session.drive("show", "restore")
        window = session.inspect()
        self.assertNotEqual(window["state"], "minimized")
        visible = session.named("put_IsVisible", mark)
        self.assertTrue(visible and visible[-1]["value"] is True, visible)
        self.assertEqual(self.last_bounds(mark), client_rect(window))

    def test_moving_the_window_notifies_the_web_view(self):
        session = self.session
        session.drive("show", "restore")
        for position in (("40", "30"), ("300", "120")):
            mark = session.mark()
            session.drive("move", *position)
            self.assertEqual(rectangle(session.inspect()["outer"])[:2],
                             tuple(int(value) for value in position))
            self.assertTrue(session.named("NotifyParentWindowPositionChanged", mark))

    def test_focus_goes_into_the_page_at_start_and_on_activation(self):
        session = self.session
        calls = session.calls()
        created = next(i for i, entry in enumerate(calls) if entry["call"] == "controller_completed")
        self.assertIn({"call": "MoveFocus", "reason": PROGRAMMATIC}, calls[created:],
                      "no focus at start")
        session.drive("show", "restore")
        mark = session.mark()
        switched = session.drive("activate-other")
        self.assertEqual((switched["other_was_active"], switched["active_again"]), ("1", "1"))
        self.assertIn({"call": "MoveFocus", "reason": PROGRAMMATIC}, session.calls()[mark:])

    def test_tabbing_out_of_the_page_keeps_the_focus_in_it(self):
        session = self.session
        for reason in (NEXT, PREVIOUS):
            with self.subTest(reason=reason):
                mark = session.mark()
                session.runtime(MOVE_FOCUS_REQUESTED, reason)
                calls = session.calls()[mark:]
                self.assertIn({"call": "MoveFocus", "reason": reason}, calls)
                self.assertEqual(session.named("MoveFocusRequested", mark)[-1]["handled"], True)


class ProcessFailures(unittest.TestCase):
    """The renderer's exit reloads the page, the browser process's exit makes the web view anew on
    the page it showed, and a fourth exit within a minute ends the program through the fatal
    path."""

    def test_recovery_and_its_limit(self):
        session = Session(os.environ)
        try:
            session.runtime(NAVIGATE_TO_SECOND_PAGE)
            second_page = APP_URL + "live/second-page"


            mark = session.mark()
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_EXITED)
            self.assertEqual(session.named("Reload", mark), [{"call": "Reload", "uri": second_page}])
            self.assertEqual(session.named("Close", mark), [])

            mark = session.mark()
            session.runtime(PROCESS_FAILED, BROWSER_PROCESS_EXITED)
            wait_until("the new web view", lambda: session.named("controller_handler_returned",
                                                                  mark))
            calls = [entry["call"] for entry in session.calls()[mark:]]
            self.assertLess(calls.index("Close"),
                            calls.index("CreateCoreWebView2EnvironmentWithOptions"))
            self.assertEqual(session.named("Navigate", mark), [{"call": "Navigate",
                                                                 "uri": second_page}])
            for handler in ("NavigationStarting", "WebMessageReceived", "ProcessFailed",
                            "ContainsFullScreenElementChanged"):
                self.assertIn("add_" + handler, calls)
            window = session.inspect()
            self.assertEqual(session.named("put_Bounds", mark)[-1]["rect"], client_rect(window))

            mark = session.mark()
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_EXITED)  # the third: still recovered
            self.assertEqual(len(session.named("Reload", mark)), 1)

            session.runtime(PROCESS_FAILED, RENDER_PROCESS_EXITED)  # the fourth within a minute
            status = wait_until("the program's end", session.program.poll, timeout=20)
        finally:
            status, errors = session.end()
        self.assertEqual(status, FAIL_FAST_STATUS, errors)
        self.assertRegex(errors.strip(), r"^vantrel[-_]desktop[-_a-z]*: fatal error on thread "
                         r"'main' at shell/win32/main_window\.cpp:\d+: the web view's processes "
                         r"keep ending: more than three times within a minute: the renderer ended$")


class Lifetimes(unittest.TestCase):
    """Closing at any moment of the web view's creation, and the page's own close request, end
    with every controller closed, nothing of the runtime's leaked or released twice, no heap
    error, and status 0 once the window is gone."""

    def closed_during(self, hold):
        session = Session(os.environ, hold=hold)
        try:
            # The user closes the window; the runtime's completion arrives after the close.
            session.inspector("close-then-runtime", str(RELEASE_HELD), "0")
            wait_until("the program's end", lambda: session.program.poll() is not None,
                       timeout=30)
            calls = [entry["call"] for entry in session.calls()]
        finally:
            status, errors = session.end()
        self.assertEqual(status, 0, errors)
        return calls

    def test_closed_while_the_environment_is_being_made(self):
        calls = self.closed_during("environment")
        self.assertIn("environment_completed", calls)
        self.assertNotIn("CreateCoreWebView2Controller", calls, "a controller for a closed window")

    def test_closed_while_the_controller_is_being_made(self):
        calls = self.closed_during("controller")
        self.assertIn("controller_completed", calls)
        completed = calls.index("controller_completed")
        self.assertIn("Close", calls[completed:], "the late controller was not closed")
        self.assertNotIn("Navigate", calls, "a page loaded into a closed window")

    def test_the_page_closing_its_window_closes_the_controller(self):
        session = Session(os.environ)
        try:
            mark = session.mark()
            session.runtime(PAGE_CLOSE_REQUEST)
            self.assertEqual(len(session.named("Close", mark)), 1)
            window = session.inspect()
            self.assertIsNotNone(window, "the window went with the page")
            mark = session.mark()
            session.drive("resize", "1100", "760")
            self.assertEqual(session.named("put_Bounds", mark), [], "a closed controller was used")
        finally:
            status, errors = session.end()
        self.assertEqual(status, 0, errors)


class FullScreen(SessionCase):
    """Full screen covers the monitor without a frame, and leaving it gives back exactly the state,
    the outer rectangle and the client area it replaced; the web view's bounds follow; a second
    entry or exit changes nothing."""

    def placed(self, how):
        session = self.session
        session.drive("show", "restore")
        if how == "maximized":
            session.drive("show", "maximize")
        elif how == "snapped":  # the left half of the work area, as Windows snaps it
            work_x, work_y, work_width, work_height = rectangle(session.inspect()["work"])
            session.drive("move", str(work_x), str(work_y))
            session.drive("resize", str(work_width // 2), str(work_height))
        else:
            session.drive("resize", "1100", "760")
            session.drive("move", "120", "80")
        return session.inspect()

    def test_from_each_state_and_back(self):
        session = self.session
        for how in ("normal", "maximized", "snapped"):
            with self.subTest(start=how):
                before = self.placed(how)
                self.assertEqual(before["state"], "maximized" if how == "maximized" else "normal")
                for attempt in range(2):  # the second entry changes nothing
                    mark = session.mark()
                    session.runtime(PAGE_FULL_SCREEN, 1)
                    full = session.inspect()
                    self.assertEqual(rectangle(full["outer"]), rectangle(full["monitor"]))
                    self.assertEqual((full["state"], full["caption"], full["frame"]),
                                     ("normal", "0", "0"))
                    _, _, width, height = rectangle(full["monitor"])
                    self.assertEqual(full["client"], f"{width}x{height}")
                    bounds = [entry["rect"] for entry in session.named("put_Bounds", mark)]
                    self.assertEqual(bounds[-1:], [client_rect(full)] if attempt == 0 else [])
                for attempt in range(2):  # the second exit changes nothing
                    mark = session.mark()
                    session.runtime(PAGE_FULL_SCREEN, 0)
                    after = session.inspect()
                    for key in ("state", "outer", "client", "caption", "frame"):
                        self.assertEqual(after[key], before[key], key)
                    bounds = [entry["rect"] for entry in session.named("put_Bounds", mark)]
                    self.assertEqual(bounds[-1:], [client_rect(after)] if attempt == 0 else [])


class HungPage(unittest.TestCase):
    """A page that loops for ever in script: the window offers "Wait" and "Reload" in a dialog of
    its own; the prompt goes away by itself when the page answers again, "Wait" asks again only
    when the page still hangs after a while, and "Reload" loads the page anew."""

    def prompt(self, session, shown=True):
        if shown:
            return wait_until("the hung-page prompt", lambda: session.inspector("prompt"),
                              timeout=15)
        wait_until("the prompt to go", lambda: session.inspector("prompt") is None, timeout=15)
        return None

    def test_wait_reload_and_recovery(self):
        session = Session(os.environ)
        try:
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_UNRESPONSIVE)
            prompt = self.prompt(session)
            self.assertEqual(prompt["owned_by_program"], "1")
            self.assertEqual(session.inspect()["enabled"], "0", "the prompt is not modal")

            # WebView2 repeats its report while the page hangs: still one prompt.
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_UNRESPONSIVE)
            # The page answers before the user does: the prompt goes by itself, nothing reloads.
            mark = session.mark()
            session.runtime(PAGE_ANSWERS)
            self.prompt(session, shown=False)
            self.assertEqual(session.named("Reload", mark), [])
            self.assertEqual(session.inspect()["enabled"], "1")

            # "Wait": no prompt while the page is given time, then again as it still hangs.
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_UNRESPONSIVE)
            self.prompt(session)
            mark = session.mark()
            self.assertIsNotNone(session.inspector("press", "Wait"))
            self.prompt(session, shown=False)
            waited = time.monotonic()
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_UNRESPONSIVE)
            self.assertIsNone(session.inspector("prompt"), "asked again at once after Wait")
            self.prompt(session)
            self.assertGreater(time.monotonic() - waited, 4, "asked again too soon after Wait")
            self.assertEqual(session.named("Reload", mark), [])

            # "Reload" loads the page anew.
            mark = session.mark()
            self.assertIsNotNone(session.inspector("press", "Reload"))
            self.prompt(session, shown=False)
            self.assertEqual(len(session.named("Reload", mark)), 1)
        finally:
            status, errors = session.end()
        self.assertEqual(status, 0, errors)

    def test_the_prompt_names_the_product_and_its_choices(self):
        session = Session(os.environ)
        try:
            session.runtime(PROCESS_FAILED, RENDER_PROCESS_UNRESPONSIVE)
            self.prompt(session)
            done = wine(INSPECTOR, "prompt", env=session.env)
            lines = done.stdout.replace("\r", "").splitlines()
            buttons = [line.split("=", 1)[1] for line in lines if line.startswith("button=")]
            texts = " ".join(line.split("=", 1)[1] for line in lines if line.startswith("text="))
            self.assertEqual(buttons, ["Wait", "Reload"])
            self.assertIn("not responding", texts)
        finally:  # closing the window under the prompt ends the program normally

            status, errors = session.end()
        self.assertEqual(status, 0, errors)


THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"


class Theme(unittest.TestCase):
    """The title bar follows the system's light or dark setting for apps, at start and when the
    setting changes."""

    def tearDown(self):
        wine("reg", "delete", THEME_KEY, "/v", "AppsUseLightTheme", "/f", env=os.environ)

    def theme_values(self, session, since=0, attribute=IMMERSIVE_DARK_MODE):
        return [entry["value"] for entry in session.named("DwmSetWindowAttribute", since)
                if entry["attribute"] == attribute and entry["window"] == "VantrelWindow"]

    def test_windows_10_1809_to_1909_get_the_older_attribute(self):
        set_registry(THEME_KEY, "AppsUseLightTheme", "REG_DWORD", 0, os.environ)
        session = Session(dict(os.environ, VANTREL_DWM_REFUSE=str(IMMERSIVE_DARK_MODE)))
        try:
            self.assertEqual(self.theme_values(session, attribute=IMMERSIVE_DARK_MODE_1809), [1])
            mark = session.mark()
            set_registry(THEME_KEY, "AppsUseLightTheme", "REG_DWORD", 1, os.environ)
            session.drive("theme-changed")
            self.assertEqual(self.theme_values(session, mark, IMMERSIVE_DARK_MODE_1809), [0])
        finally:
            status, errors = session.end()
        self.assertEqual(status, 0, errors)

    def test_follows_the_system_setting(self):
        set_registry(THEME_KEY, "AppsUseLightTheme", "REG_DWORD", 0, os.environ)
        session = Session(os.environ)
        try:
            self.assertEqual(self.theme_values(session), [1], "dark at start")
            self.assertEqual(self.theme_values(session, attribute=IMMERSIVE_DARK_MODE_1809), [])
            for light, dark in ((1, 0), (0, 1)):
                mark = session.mark()
                set_registry(THEME_KEY, "AppsUseLightTheme", "REG_DWORD", light, os.environ)
                session.drive("theme-changed")
                self.assertEqual(self.theme_values(session, mark), [dark])
        finally:
            status, errors = session.end()
        self.assertEqual(status, 0, errors)


class Placement(unittest.TestCase):
    """A client area of 1280 × 820 logical pixels, centred on the work area of the screen, with the
    title bar reachable, on screens of two sizes at two DPIs."""

    @classmethod
    def tearDownClass(cls):
        # Back to the screen and the DPI the other tests run on.
        set_registry(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", 96, os.environ)
        restart_wine()

    def on_screen(self, width, height):
        number, xvfb = private_display.start(f"{width}x{height}")
        self.addCleanup(lambda: (xvfb.terminate(), xvfb.wait()))
        return dict(os.environ, DISPLAY=f":{number}")

    def test_centred_on_the_work_area_with_the_title_bar_reachable(self):
        for width, height in ((1366, 768), (1920, 1080)):
            env = self.on_screen(width, height)
            for dpi in (96, 144):
                with self.subTest(screen=f"{width}x{height}", dpi=dpi):
                    restart_wine()
                    set_registry(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", dpi, env)
                    session = Session(env)
                    try:
                        window = session.inspect()
                    finally:
                        status, errors = session.end()
                    self.assertEqual(status, 0, errors)
                    scale = dpi / 96
                    self.assertEqual(window["client"], f"{round(1280 * scale)}x{round(820 * scale)}")
                    # 900 × 600 logical pixels of client area at this DPI, with its frame.
                    self.assertEqual(window["min_track"], window["min_track_expected"])
                    # The window icon is decoded at the large-icon size of this DPI.
                    icon = wine(BACKEND_TEST, "icon-size", env=env).stdout.strip()
                    self.assertEqual(icon, f"icon={round(32 * scale)}x{round(32 * scale)}")
                    x, y, outer_width, outer_height = rectangle(window["outer"])
                    work_x, work_y, work_width, work_height = rectangle(window["work"])
                    for start, size, work_start, work_size in ((x, outer_width, work_x, work_width),
                                                               (y, outer_height, work_y,
                                                                work_height)):
                        if size <= work_size:
                            self.assertEqual(start, work_start + (work_size - size) // 2, window)
                        else:  # larger than the screen: kept, with its title bar on screen
                            self.assertEqual(start, work_start, window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
