#!/usr/bin/env python3
"""End-to-end tests of the socket through which the web processes ask the program about main-frame
navigations: it lives in a folder only the user can change, the web process takes the server only
when it proves to be the program that started it, and the program answers only its own web
processes.

    navigation_socket_test.py NavigationSocketTests
"""
from desktop_test import *
from desktop_test import GI_PYTHON, web_processes

STRANGER_SERVER = os.path.join(HERE, "stranger_navigation_server.py")
NOBODY = 65534

# A client of the test's own, not started by the program, asking the program's server about a
# main-frame navigation: prints the answer, or "refused" with the reason.
STRANGER_CLIENT = """
import sys
from gi.repository import Gio, GLib
try:
    connection = Gio.DBusConnection.new_for_address_sync(
        sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT, None, None)
    reply = connection.call_sync(
        None, "/com/vantrel/desktop/Navigation", "com.vantrel.desktop.Navigation", "Decide",
        GLib.Variant("(ts)", (1, "https://127.0.0.1:47443/links.html")), None,
        Gio.DBusCallFlags.NONE, 10000, None)
    print("answered", reply.unpack()[0])
except GLib.Error as error:
    print("refused", error.message)
"""


def remove_planted(path):
    if os.path.islink(path):
        os.unlink(path)
    else:
        shutil.rmtree(path, ignore_errors=True)


class NavigationSocketTests(DesktopCase):

    def records(self, path):
        try:
            with open(path, encoding="utf-8") as record:
                return [json.loads(line) for line in record if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def plant_folder(self, make):
        """Puts `make(path)` where the program keeps its socket's folder; returns the path."""
        path = os.path.join(self.desktop.runtime, "vantrel-desktop")
        remove_planted(path)
        make(path)
        return path

    def test_a_folder_of_the_programs_name_that_is_not_private_is_not_used(self):
        def writable_by_all(path):
            os.mkdir(path)
            os.chmod(path, 0o777)
            if os.geteuid() == 0:
                os.chown(path, NOBODY, NOBODY)

        def someone_elses(path):
            os.mkdir(path, 0o700)
            os.chown(path, NOBODY, NOBODY)

        def link_to_a_folder_writable_by_all(path):
            target = os.path.join(self.desktop.folder, "elsewhere")
            os.makedirs(target, exist_ok=True)
            os.chmod(target, 0o777)
            os.symlink(target, path)

        cases = [writable_by_all, link_to_a_folder_writable_by_all]
        if os.geteuid() == 0:
            cases.append(someone_elses)
        for make in cases:
            with self.subTest(folder=make.__name__):
                self.desktop.reset()
                planted = self.plant_folder(make)
                self.addCleanup(remove_planted, planted)
                app = self.start_app()
                app.open_page("to-links", "links")
                # The socket is in a fresh folder that only the user can change, beside the one
                # planted, and nothing is in the planted one.
                [socket] = navigation_sockets(self.desktop)
                folder = os.path.dirname(socket)
                self.assertNotEqual(os.path.realpath(folder), os.path.realpath(planted))
                self.assertEqual(os.listdir(planted), [])
                info = os.lstat(folder)
                self.assertEqual((info.st_uid, info.st_mode & 0o7777), (os.geteuid(), 0o700))
                self.assertIn(f"{planted} is not used for the program's sockets", app.stderr())
                # Navigations are still decided: a link to another site is handed off.
                app.click("offsite")
                self.assert_handed_off(["https://example.com/x?q=1#f"])
                self.assertEqual(app.close(), 0)
                # The run's own folder goes with it.
                self.assertEqual([name for name in os.listdir(self.desktop.runtime)
                                  if name.startswith("vantrel-desktop-")], [])
                remove_planted(planted)

    def test_a_server_renamed_over_the_socket_hears_no_navigation_and_is_not_obeyed(self):
        folder = self.desktop.folder
        stranger_socket = os.path.join(folder, "stranger-socket")
        record = os.path.join(folder, "stranger.jsonl")
        with open(os.path.join(folder, "stranger.err"), "w") as stderr:
            stranger = spawn([GI_PYTHON, STRANGER_SERVER, stranger_socket, record],
                             env=self.desktop.env, stderr=stderr)
        self.stack.callback(stop, stranger)
        wait_until("the stranger's server", lambda: self.records(record), timeout=10)

        app = self.start_app()
        page = app.open_page("to-leave-on-reload", "leave-on-reload")
        [socket] = navigation_sockets(self.desktop)
        os.rename(stranger_socket, socket)
        # The program reloads the page in a new web process, which finds the stranger at the
        # socket. Reloaded, the page leaves for the second server: the stranger would allow it.
        [process] = wait_until("the web process", lambda: web_processes(app.process.pid))
        os.kill(process, signal.SIGKILL)
        events = lambda: [entry["event"] for entry in self.records(record)]
        wait_until("the new web process at the stranger's server",
                   lambda: "connected" in events())
        calls = lambda: [entry for entry in self.records(record) if entry["event"] == "call"]
        # The web process asks for a proof, finds it wrong and hangs up, before asking anything.
        wait_until("the web process leaving the stranger, or asking it",
                   lambda: "closed" in events() or any(c["method"] == "Decide" for c in calls()))
        self.assertEqual([c["method"] for c in calls()], ["Prove"])
        self.assertIn("does not trust its navigation socket's server", app.stderr())
        time.sleep(QUIET_PERIOD)
        self.assertEqual([c["method"] for c in calls()], ["Prove"])
        self.assertEqual([r for r in self.desktop.other_log.requests() if "/refused/" in r], [])
        self.assertEqual([e for e in self.desktop.log.find(ev="loaded", page="leave-on-reload")
                          if e["doc"] != page["doc"]], [])

    def test_a_process_the_program_did_not_start_gets_no_answer(self):
        app = self.start_app()
        app.open_page("to-links", "links")
        [socket] = navigation_sockets(self.desktop)
        asked = subprocess.run([GI_PYTHON, "-c", STRANGER_CLIENT, f"unix:path={socket}"],
                               env=self.desktop.env, capture_output=True, text=True, timeout=30)
        self.assertTrue(asked.stdout.startswith("refused"), asked.stdout + asked.stderr)
        self.assertIn("refused on the navigation socket", app.stderr())
        # Its own web process is still answered.
        app.click("offsite")
        self.assert_handed_off(["https://example.com/x?q=1#f"])
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    main()
