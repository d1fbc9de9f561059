#!/usr/bin/env python3
"""End-to-end tests of whose page-bridge call the program judges when a frame's bridge handler
outlives the document it was given to: a frame of another origin keeps the handler of a blank
frame of its own origin, and the blank frame then goes on to a page of the application.

    bridge_document_test.py BridgeDocumentTests
"""
from desktop_test import *

ACL = "Command save not allowed by ACL"
NOT_FOUND = "Command save not found"


class BridgeDocumentTests(DesktopCase):

    def test_a_kept_handler_speaks_only_for_its_own_document(self):
        app = self.start_app()
        page = app.open_page("to-bridge-document", "bridge-document")
        log, other = self.desktop.log, self.desktop.other_log
        # The application's answers to the pages that replaced the blank frames: they are its
        # own, so the command is looked up (the sandboxed one runs no script and says nothing).
        self.assertEqual(log.wait_for(ev="bridge-judged", via="navigated")["message"], NOT_FOUND)
        # A blank frame of the application's page, whose handler was taken while it was blank,
        # goes on to a page of the same origin: that page's calls are still the application's.
        self.assertEqual(log.wait_for(ev="blank-handler")["found"], "true")
        self.assertEqual(log.wait_for(ev="bridge-judged", via="reused")["message"], NOT_FOUND)
        # After the change, the kept handler is refused or judged as the blank document of the
        # second origin it was given to, never as the application's page now in the frame; a
        # document written anew keeps its handler.
        after_leaving = {ACL, "refused: The page bridge's handler belongs to a document its "
                              "frame no longer shows"}
        for case, expected in (("navigated", after_leaving), ("sandboxed", after_leaving),
                               ("opened", {ACL})):
            with self.subTest(case=case):
                event = other.wait_for(ev="kept-handler", case=case)
                self.assertEqual(event["before"], ACL)
                self.assertIn(event["after"], expected)
        self.assertEqual(other.find(ev="kept-handler-failed"), [])
        app.assert_still_shows(self, page)
        self.assert_nothing_handed_off()

    def test_a_document_shown_again_from_the_page_cache_keeps_its_handler(self):
        # The page's bridge took its handler when the document was new; after another page and a
        # step back, the frame shows that document again and its calls are still its own.
        app = self.start_app()
        page = app.open_page("to-bridge-document", "bridge-document")
        app.click("to-links")
        app.loaded("links")
        app.key("alt+Left")
        again = self.desktop.log.wait_for(ev="bridge-judged-again", doc=page["doc"])
        self.assertEqual((again["outcome"], again["message"]), ("rejected", NOT_FOUND))
        self.assert_nothing_handed_off()


if __name__ == "__main__":
    main()
