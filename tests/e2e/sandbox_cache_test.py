#!/usr/bin/env python3
"""End-to-end tests of the web process's view of the user's cache folder: WebKit's sandbox binds
the UI process's cache folder read-write into every web process, so the program makes that the
profile's own cache folder, and gives the programs it hands links to the user's setting back.

    sandbox_cache_test.py SandboxCacheTests
"""
from desktop_test import *
from desktop_test import APP_IDENTIFIER, web_processes


class SandboxCacheTests(DesktopCase):

    def record_handlers_cache_setting(self):
        """Makes the default handler also note the XDG_CACHE_HOME it was started with ("unset"
        without one); returns the note's path."""
        script = os.path.join(self.desktop.folder, "record-handler.sh")
        with open(script) as original:
            recording = original.read()
        def restore():
            with open(script, "w") as out:
                out.write(recording)
        self.addCleanup(restore)
        note = os.path.join(self.desktop.folder, "handler-cache-home")
        with open(script, "w") as out:
            out.write(recording.replace(
                "#!/bin/sh\n",
                f'#!/bin/sh\nprintf "%s" "${{XDG_CACHE_HOME-unset}}" > "{note}"\n', 1))
        return note

    def test_the_web_process_sees_the_profiles_cache_folder_and_no_other(self):
        cache_home = self.desktop.cache_home
        other_file = os.path.join(cache_home, "other-app", "kept.txt")
        os.makedirs(os.path.dirname(other_file), exist_ok=True)
        with open(other_file, "w") as out:
            out.write("another program's cache\n")
        self.addCleanup(shutil.rmtree, os.path.dirname(other_file))
        profile_cache = os.path.join(cache_home, APP_IDENTIFIER)
        note = self.record_handlers_cache_setting()
        unset = {k: v for k, v in self.desktop.env.items() if k != "XDG_CACHE_HOME"}
        # The user's cache folder named by XDG_CACHE_HOME, or the default ~/.cache without it.
        for name, env, handler_sees in (("XDG_CACHE_HOME set", self.desktop.env, cache_home),
                                        ("XDG_CACHE_HOME unset", unset, "unset")):
            with self.subTest(name):
                self.desktop.reset()
                # A cache an earlier run left in the profile's folder stays where it was.
                earlier = os.path.join(profile_cache, "earlier-run.txt")
                os.makedirs(profile_cache)
                with open(earlier, "w") as out:
                    out.write("cached by an earlier run\n")
                app = App(self.desktop, self.stack, env=env)
                app.open_page("to-links", "links")
                [process] = wait_until("the web process", lambda: web_processes(app.process.pid))
                # Seen from outside: the program sees the other program's cache; the web process
                # sees the profile's cache folder, the earlier run's file in it, and nothing else
                # of the user's cache folder.
                self.assertTrue(os.path.exists(f"/proc/{app.process.pid}/root{other_file}"))
                self.assertTrue(os.path.exists(f"/proc/{process}/root{earlier}"))
                self.assertFalse(os.path.exists(f"/proc/{process}/root{other_file}"))
                self.assertEqual(os.listdir(f"/proc/{process}/root{cache_home}"),
                                 [APP_IDENTIFIER])
                # The program's HTTP cache is in the profile's cache folder, as before.
                wait_until("the web view's cache in the profile's cache folder",
                           lambda: "WebKitCache" in os.listdir(profile_cache))
                # A program started for the user gets the user's setting back, not the profile's.
                app.click("offsite")
                self.assert_handed_off(["https://example.com/x?q=1#f"])
                with open(note) as seen:
                    self.assertEqual(seen.read(), handler_sees)
                self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    main()
