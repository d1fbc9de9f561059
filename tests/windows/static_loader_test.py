#!/usr/bin/env python3
"""The WebView2 loader linked into the program, on its own path to a runtime, under Wine: a
stand-in runtime (EBWebView\\x64\\EmbeddedBrowserWebView.dll with a version resource, which
records that the loader called it and refuses to make an environment) found through
WEBVIEW2_BROWSER_EXECUTABLE_FOLDER and through the EdgeUpdate entries an installed runtime
leaves in the registry, is used, and no missing-runtime box appears; one too old for the SDK
gives the user the missing-runtime box.

Usage: static_loader_test.py <wine64> <vantrel-desktop.exe> <stand-in runtime folder, current>
         <stand-in runtime folder, too old>"""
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

WINE, PROGRAM, CURRENT, TOO_OLD = sys.argv[1:5]
del sys.argv[1:5]
FAIL_FAST_STATUS = 9
RUNTIME = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"  # the WebView2 runtime's EdgeUpdate id
MACHINE = r"HKLM\SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def wine(*arguments, env=None):
    return subprocess.run([WINE, *arguments], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60, check=False)


def error_box():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Error$"],
                           capture_output=True, text=True, check=False)
    return found.stdout.split()[0] if found.stdout.split() else None


class StaticLoader(unittest.TestCase):
    def run_program(self, env=None):
        """Runs the program alone in a folder: (exit status, standard error, stand-in's calls,
        whether the missing-runtime box appeared)."""
        work = Path(tempfile.mkdtemp(prefix="static-loader-"))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        (work / "app").mkdir()
        shutil.copy(PROGRAM, work / "app")
        record = work / "standin.txt"
        program = subprocess.Popen(
            [WINE, str(work / "app" / os.path.basename(PROGRAM))],
            env=dict(os.environ, **(env or {}), VANTREL_STANDIN_RECORD=windows_path(record)),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        box_seen = False
        deadline = time.monotonic() + 30
        while program.poll() is None and time.monotonic() < deadline:
            box = error_box()
            if box:
                box_seen = True
                subprocess.run(["xdotool", "windowfocus", "--sync", box, "key", "Return"],
                               check=False)
            time.sleep(0.2)
        if program.poll() is None:
            program.kill()
        status = program.wait()
        with program.stderr:
            errors = program.stderr.read().decode(errors="replace").replace("\r", "").strip()
        calls = record.read_text().split() if record.exists() else []
        return status, errors, calls, box_seen

    def assert_runtime_used(self, status, errors, calls, box_seen):
        self.assertFalse(box_seen, "the missing-runtime box appeared with a runtime present")
        self.assertIn("CreateWebViewEnvironmentWithOptionsInternal", calls, errors)
        # The stand-in refuses the environment: the program ends through its fatal path.
        self.assertEqual(status, FAIL_FAST_STATUS, errors)
        self.assertIn("failed to create the web view: CreateCoreWebView2EnvironmentWithOptions",
                      errors)

    def test_found_through_the_browser_folder_variable(self):
        self.assert_runtime_used(*self.run_program(
            {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(CURRENT)}))

    def test_found_through_the_registry(self):
        # An installed runtime: its version, and the folder of that version, named after it.
        installed = Path(tempfile.mkdtemp(prefix="installed-runtime-"))
        self.addCleanup(shutil.rmtree, installed, ignore_errors=True)
        shutil.copytree(CURRENT, installed / "Application" / "130.0.2849.80")
        self.addCleanup(wine, "reg", "delete", MACHINE, "/f")
        wine("reg", "add", rf"{MACHINE}\Clients\{RUNTIME}", "/v", "pv", "/t", "REG_SZ", "/d",
             "130.0.2849.80", "/f")
        wine("reg", "add", rf"{MACHINE}\ClientState\{RUNTIME}", "/v", "EBWebView", "/t",
             "REG_SZ", "/d", windows_path(installed / "Application" / "130.0.2849.80"), "/f")
        self.assert_runtime_used(*self.run_program())

    def test_a_runtime_too_old_gets_the_missing_runtime_box(self):
        status, errors, calls, box_seen = self.run_program(
            {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(TOO_OLD)})
        self.assertTrue(box_seen, "no missing-runtime box for a runtime too old")
        self.assertEqual(calls, [], "a runtime too old was asked for an environment")
        self.assertEqual(status, FAIL_FAST_STATUS, errors)
        self.assertIn("the WebView2 runtime is too old", errors)

    def test_no_runtime_gets_the_missing_runtime_box(self):
        status, errors, calls, box_seen = self.run_program()
        self.assertTrue(box_seen)
        self.assertEqual(status, FAIL_FAST_STATUS, errors)
        self.assertIn("no WebView2 runtime is available", errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
