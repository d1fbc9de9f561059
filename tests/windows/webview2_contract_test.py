#!/usr/bin/env python3
"""The program's WebView2 contract, checked against a fake runtime: vantrel-desktop.exe runs under
Wine from a folder of its own beside the fake WebView2Loader.dll, which records every call of the
back end (record.jsonl, one JSON object per line, and the document-created scripts) and plays page
events at it before closing the main window.

Usage: webview2_contract_test.py <wine64> <vantrel-desktop.exe> <fake WebView2Loader.dll>
         <application address> <transport_webview2.js> <bridge.js> <link_click.js>"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

WINE, PROGRAM, FAKE_LOADER, APP_URL, TRANSPORT, BRIDGE, LINK_CLICK = sys.argv[1:8]
del sys.argv[1:8]

WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
BROWSER_ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
                     " --autoplay-policy=no-user-gesture-required")
SETTINGS = {
    "IsScriptEnabled": True,
    "IsStatusBarEnabled": False,
    "AreDefaultContextMenusEnabled": True,
    "IsZoomControlEnabled": False,
    "IsPinchZoomEnabled": False,
    "AreDevToolsEnabled": False,
    "IsSwipeNavigationEnabled": False,
    "IsGeneralAutofillEnabled": True,
    "IsNonClientRegionSupportEnabled": True,
}


# Wine checks its heap on every allocation and free and reports what it finds on standard error,
# as it reports a fault.
HEAP_CHECKING = "-all,warn+heap"
WINE_FAULTS = ("err:heap", "warn:heap", "Unhandled page fault", "Unhandled exception",
               "page fault on")


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class WebView2Contract(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="webview2-contract-")
        app, record, tools = (os.path.join(cls.work, name) for name in ("app", "record", "bin"))
        for folder in (app, record, tools):
            os.mkdir(folder)
        shutil.copy(PROGRAM, app)
        shutil.copy(FAKE_LOADER, os.path.join(app, "WebView2Loader.dll"))
        # The guard hands off-origin links to the system's browser (winebrowser, then xdg-open):
        # catch it here instead.
        cls.browser_log = os.path.join(cls.work, "browser.txt")
        with open(os.path.join(tools, "xdg-open"), "w", encoding="utf-8") as file:
            file.write(f'#!/bin/sh\necho "$@" >>"{cls.browser_log}"\n')
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        environment = dict(os.environ,
                           PATH=tools + os.pathsep + os.environ.get("PATH", ""),
                           VANTREL_WEBVIEW2_RECORD="Z:" + record.replace("/", "\\"),
                           WINEDEBUG=HEAP_CHECKING)
        cls.program = subprocess.run([WINE, os.path.join(app, os.path.basename(PROGRAM))],
                                 env=environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60,
                                 check=False)
        cls.calls = []
        if os.path.exists(os.path.join(record, "record.jsonl")):
            cls.calls = [json.loads(line)
                         for line in read(os.path.join(record, "record.jsonl")).splitlines()]
        cls.scripts = []
        while os.path.exists(os.path.join(record, f"script-{len(cls.scripts)}.js")):
            cls.scripts.append(read(os.path.join(record, f"script-{len(cls.scripts)}.js")))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def named(self, call):
        return [entry for entry in self.calls if entry["call"] == call]

    def one(self, call, **match):
        found = [entry for entry in self.named(call)
                 if all(entry.get(key) == value for key, value in match.items())]
        self.assertEqual(len(found), 1, f"{call} {match}: {found}")
        return found[0]

    def position(self, call, **match):
        return self.calls.index(self.one(call, **match))

    def test_program_ends_normally_after_the_page_events(self):
        errors = self.program.stderr.decode(errors="replace")
        self.assertEqual(self.program.returncode, 0, errors)
        self.assertFalse([fault for fault in WINE_FAULTS if fault in errors], errors)
        self.assertEqual(self.named("missing_handler"), [])
        self.assertEqual(self.named("unexpected"), [])
        # Every reference to the runtime's objects is given back once, and the reference check
        # at the end ran.
        self.assertEqual([entry for entry in self.calls if entry["call"] in (
            "leaked", "released_twice", "never_closed")], [])
        self.assertTrue(self.named("process_detach"))

    def test_environment(self):
        self.one("GetAvailableCoreWebView2BrowserVersionString", browser_folder=None)
        environment = self.one("CreateCoreWebView2EnvironmentWithOptions")
        self.assertIsNone(environment["browser_folder"])
        self.assertRegex(environment["data_folder"],
                         r"^C:\\users\\[^\\]+\\AppData\\Local\\com\.vantrel\.desktop$")
        self.assertEqual(environment["browser_arguments"], BROWSER_ARGUMENTS)
        self.assertRegex(environment["language"], r"^[a-z]{2,3}(-[A-Za-z0-9]+)*$")
        self.assertFalse(environment["single_sign_on"])
        self.assertTrue(environment["thread_has_window"], "not called on the UI thread")
        controller = self.one("CreateCoreWebView2Controller")
        self.assertTrue(controller["parent_is_child"] and not controller["parent_is_root"],
                        "the controller is not hosted in a child of the main window")

    def test_creation_order(self):
        settings = [self.calls.index(entry) for entry in self.named("settings")]
        handlers = [self.position("add_" + event) for event in (
            "NavigationStarting", "WindowCloseRequested", "NewWindowRequested",
            "DownloadStarting", "WebMessageReceived", "SourceChanged", "ProcessFailed",
            "MoveFocusRequested")]
        scripts = [self.calls.index(entry)
                   for entry in self.named("AddScriptToExecuteOnDocumentCreated")]
        steps = [
            [self.position("CreateCoreWebView2EnvironmentWithOptions")],
            [self.position("CreateCoreWebView2Controller")],
            settings,
            handlers,
            scripts,
            [self.position("Navigate")],
            [self.position("add_ContainsFullScreenElementChanged")],
        ]
        for step in steps:
            self.assertTrue(step)
        for earlier, later in zip(steps, steps[1:]):
            self.assertLess(max(earlier), min(later), f"creation steps out of order: {self.calls}")

    def test_settings(self):
        applied = {entry["name"]: entry["value"] for entry in self.named("settings")}
        self.assertEqual(applied, SETTINGS)
        self.assertEqual(len(self.named("settings")), len(SETTINGS), "a setting applied twice")

    def test_document_created_scripts_and_start_page(self):
        self.assertEqual([entry["index"] for entry in self.named(
            "AddScriptToExecuteOnDocumentCreated")], [0, 1])
        self.assertEqual(self.scripts, [read(TRANSPORT) + read(BRIDGE), read(LINK_CLICK)])
        self.assertEqual(self.one("Navigate")["uri"], APP_URL)

    def test_navigation_guard(self):
        for case, cancel in (("same-origin", False), ("off-origin", True), ("unparsable", True),
                             ("unreadable", True)):
            with self.subTest(case=case):
                self.assertEqual(self.one("NavigationStarting", case=case)["cancel"], cancel)
        # Whether the user started it decides whether the refused target may open the browser.
        self.assertTrue(self.one("NavigationStarting", case="off-origin")["asked_user_initiated"])

    def test_new_window_and_download(self):
        new_window = self.one("NewWindowRequested")
        self.assertTrue(new_window["handled"])
        self.assertFalse(new_window["new_window_set"], "a new web view was supplied")
        download = self.one("DownloadStarting")
        self.assertEqual(download["result_path"], "C:\\users\\tester\\Downloads\\report (1).pdf")
        self.assertTrue(download["handled"])
        self.assertFalse(download["cancel"])

    def test_refused_bridge_call(self):
        start, end = self.position("WebMessageReceived"), self.position(
            "WebMessageReceived_returned")
        replies = [json.loads(entry["message"]) for entry in self.calls[start:end]
                   if entry["call"] == "PostWebMessageAsJson"]
        self.assertEqual(replies, [{"id": 1, "error": "Command opener:open_url not allowed by ACL"}])
        self.assertEqual(len(self.named("PostWebMessageAsJson")), 1)
        self.assertEqual(self.named("PostWebMessageAsString"), [])

    def test_full_screen_follows_the_page(self):
        before = self.named("window_before_full_screen_change")[0]
        entered = self.one("window_after_full_screen_change", contains=True)
        left = self.one("window_after_full_screen_change", contains=False)
        self.assertTrue(before["style"] & WS_CAPTION)
        self.assertNotEqual(before["rect"], before["monitor"])
        self.assertTrue(entered["style"] & WS_POPUP)
        self.assertFalse(entered["style"] & (WS_CAPTION | WS_THICKFRAME))
        self.assertEqual(entered["rect"], entered["monitor"])
        # The web view fills the full-screen window.
        monitor = entered["monitor"]
        bounds = [entry["rect"] for entry in self.calls[:self.calls.index(entered)]
                  if entry["call"] == "put_Bounds"]
        self.assertEqual(bounds[-1], [0, 0, monitor[2] - monitor[0], monitor[3] - monitor[1]])
        self.assertEqual((left["style"], left["rect"]), (before["style"], before["rect"]))

    def test_close_request_destroys_only_the_web_view_host(self):
        closed = self.one("WindowCloseRequested")
        self.assertFalse(closed["host_exists"])
        self.assertTrue(closed["main_exists"] and closed["main_visible"])
        # The controller is closed with the page, so that its processes end now; it is closed
        # once, not again when the window goes.
        self.assertLess(self.position("Close"), self.calls.index(closed))


HOST_SOURCE = Path(__file__).resolve().parents[2] / "shell" / "win32" / "web_view_host.cpp"


def statement_at(line):
    """The source of web_view_host.cpp from `line` to the end of the statement there."""
    lines = HOST_SOURCE.read_text(encoding="utf-8").splitlines()[line - 1:]
    statement = []
    for text in lines:
        statement.append(text)
        if text.rstrip().endswith(";"):
            break
    return "\n".join(statement)


class CreationFailures(unittest.TestCase):
    """A step of the web view's creation that fails ends the program through the fatal path, with
    the step, the system's description of its HRESULT, and the line that took the step."""

    def test_each_failing_step_is_fatal(self):
        for step in ("CreateCoreWebView2EnvironmentWithOptions", "CreateCoreWebView2Controller",
                     "put_IsStatusBarEnabled", "add_NavigationStarting", "add_MoveFocusRequested",
                     "AddScriptToExecuteOnDocumentCreated", "Navigate", "put_IsVisible"):
            with self.subTest(step=step):
                work = tempfile.mkdtemp(prefix="webview2-failure-")
                self.addCleanup(shutil.rmtree, work, ignore_errors=True)
                shutil.copy(PROGRAM, work)
                shutil.copy(FAKE_LOADER, os.path.join(work, "WebView2Loader.dll"))
                done = subprocess.run([WINE, os.path.join(work, os.path.basename(PROGRAM))],
                                      env=dict(os.environ, VANTREL_WEBVIEW2_FAIL=step,
                                               WINEDEBUG=HEAP_CHECKING),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=60, check=False)
                errors = done.stderr.decode(errors="replace").replace("\r", "").strip()
                self.assertEqual(done.returncode, 9, errors)  # fail-fast
                self.assertRegex(errors, r"^[\w-]+: fatal error on thread 'main' at "
                                 r"shell/win32/web_view_host\.cpp:\d+: failed to create the web "
                                 rf"view: {step}: .+ \(HRESULT 0x80004005\)$")
                line = int(re.search(r"web_view_host\.cpp:(\d+):", errors).group(1))
                self.assertIn(f'"{step}"', statement_at(line), f"line {line} is not the step's")


if __name__ == "__main__":
    unittest.main(verbosity=2)
