#!/usr/bin/env python3
"""End-to-end tests of the main frame's guard as a hostile page meets it: addresses the network
library rewrites on the way, frames that load their page's own address, pages that try to open
other programs again and again without the user's input, and the program's own check of the main
frame behind a web process that lets every navigation through.

    navigation_guard_test.py [unittest arguments, for example MainFrameGuardTests]
"""
from desktop_test import *  # noqa: F401,F403  (the fixtures)
from desktop_test import DesktopCase, App, OTHER_PORT, QUIET_PERIOD, wait_until, main
import time


REFUSED = f"https://127.0.0.1:{OTHER_PORT}/refused/"


class MainFrameGuardTests(DesktopCase):
    """The extension's line: every redirect hop of the main frame is decided before it is sent,
    whatever libsoup does to its address; a frame's hop is the frame's."""

    def test_redirect_hops_with_rewritten_escapes_are_refused_without_a_request(self):
        app = self.start_app()
        page = app.open_page("to-guard", "guard")
        expected = []
        for button in ("esc-41", "esc-7e", "esc-2f", "chain"):
            with self.subTest(button=button):
                expected.append(REFUSED + button)
                app.click(button)
                wait_until(f"the hand-off of {button}",
                           lambda: len(self.desktop.handed_off()) >= len(expected))
                app.assert_still_shows(self, page, after=button)
        self.assert_handed_off(expected)
        # DesktopCase.tearDown: no /refused/ request reached the other server.

    def test_a_frame_of_another_origin_sending_the_top_to_a_redirect_is_refused(self):
        app = self.start_app()
        page = app.open_page("to-guard", "guard")
        self.desktop.other_log.wait_for(ev="loaded", page="guard-frame")
        app.click("frame-redirect")
        self.assert_handed_off([REFUSED + "frame-redirect"])
        app.assert_still_shows(self, page, after="the frame's redirect of the top")

    def test_a_frame_that_loads_its_pages_own_address_keeps_its_redirect(self):
        # The page is still loading (its server holds it open) while its frame, at the page's own
        # address, is redirected to the other origin: a frame's navigation, which loads there.
        app = self.start_app()
        app.loaded("index")
        app.click("to-held-open")
        page = app.loaded("held-open")
        self.desktop.other_log.wait_for(ev="loaded", page="frame")
        self.assertIn("GET /frame.html?held", self.desktop.other_log.page_requests())
        self.assert_nothing_handed_off()
        app.assert_still_shows(self, page, after="the frame's redirect")


class HandOffAllowanceTests(DesktopCase):
    """Without the user's input, a page and its frames open another program once per page load;
    the user's own clicks open it every time."""

    def assert_one_unprompted_hand_off(self, app, page, button, done, prefix):
        app.click(button)
        self.desktop.log.wait_for(timeout=60, **done)
        time.sleep(QUIET_PERIOD)
        handed_off = self.desktop.handed_off()
        self.assertEqual(len(handed_off), 1, handed_off)
        self.assertTrue(handed_off[0].startswith(REFUSED + prefix), handed_off)
        app.assert_still_shows(self, page, after=button)
        # The user's own click still opens the browser, however often the page tried.
        app.click("link")
        self.assert_handed_off(handed_off + [REFUSED + "link"])

    def test_a_page_assigning_fifty_targets_without_input_opens_one(self):
        app = self.start_app()
        page = app.open_page("to-guard", "guard")
        self.assert_one_unprompted_hand_off(
            app, page, "unprompted-burst", {"ev": "attack-done", "name": "burst"}, "burst-")

    def test_a_frame_sending_the_top_away_in_a_loop_without_input_opens_one(self):
        app = self.start_app()
        page = app.open_page("to-guard", "guard")
        self.assert_one_unprompted_hand_off(
            app, page, "unprompted-loop", {"ev": "frame-said", "data": "loop done"}, "loop-")


class ProgramLineTests(DesktopCase):
    """The program's own check of the main frame, behind a web process that lets every
    navigation through (the e2e build's VANTREL_E2E_WEB_PROCESS_ALLOWS_ALL): no document of
    another origin is shown, and a refused target is handed off once. The requests themselves
    may go out here, as the web process sends them; the window never shows what they bring."""

    def start_app(self):
        env = dict(self.desktop.env, VANTREL_E2E_WEB_PROCESS_ALLOWS_ALL="1")
        return App(self.desktop, self.stack, env=env)

    def assert_other_origin_never_shown(self):
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop.other_log.find(ev="loaded", page="frame"), [])

    def test_a_link_and_a_redirect_to_another_site_are_stopped_and_handed_off_once(self):
        app = self.start_app()
        page = app.open_page("to-guard", "guard")
        other = f"https://127.0.0.1:{OTHER_PORT}/frame.html?"
        expected = []
        for target in ("second-line-link", "second-line-redirect"):
            with self.subTest(target=target):
                expected.append(other + target)
                app.click(target)
                wait_until(f"the hand-off of {target}",
                           lambda: len(self.desktop.handed_off()) >= len(expected))
                app.assert_still_shows(self, page, after=target)
        self.assert_handed_off(expected)
        self.assert_other_origin_never_shown()

    def test_a_blank_top_document_is_replaced_by_the_application(self):
        app = self.start_app()
        page = app.open_page("to-guard", "guard")
        self.desktop.log.mark()
        app.click("to-blank")
        # The application's page is loaded again in place of the blank one.
        reloaded = app.loaded("guard")
        self.assertNotEqual(reloaded["doc"], page["doc"])
        self.assert_nothing_handed_off()


if __name__ == "__main__":
    main()
