#!/usr/bin/env python3
"""End-to-end tests of whose name a request that needs the user's input is put in, and whose
print() opens the print dialog, when a frame of another origin writes its document anew as it
loads (tests/site/permission-requester.html): document.open() takes every listener off the
frame's window, so nothing the frame's own documents could listen for tells where input went.

    permission_requester_test.py PermissionRequesterTests
"""
from desktop_test import *

OTHER_ORIGIN = f"https://127.0.0.1:{OTHER_PORT}"


class PermissionRequesterTests(PermissionCase):

    def open_requester_page(self):
        app = self.start_app()
        page = app.open_page("to-permission-requester", "permission-requester")
        frame = self.desktop.other_log.wait_for(ev="rewritten", page="requester-frame")
        self.frame_layout = json.loads(frame["layout"])
        return app, page

    def click_in_frame(self, app, target):
        x, y = self.frame_layout[target]
        self.desktop.display.click(app.window, (FRAME_ORIGIN[0] + x, FRAME_ORIGIN[1] + y))

    def frame_answers(self, kind):
        return [event["result"] for event in self.desktop.other_log.find(ev="answer", kind=kind)]

    def test_a_rewritten_frame_never_borrows_the_apps_grant_nor_its_name(self):
        app, page = self.open_requester_page()
        # The application's own click asks in its name; allowed, the answer is kept for it and
        # its next click reads the clipboard without a question.
        app_bar = self.assert_asks_and_waits(app, "ask-clipboard", "clipboard")
        self.click_in_bar(app, "Allow")
        self.assertEqual(self.wait_for_answers("clipboard", 1), ["text"])
        self.wait_for_no_bar(app)
        self.assertEqual(self.saved_answers(), {(APP_ORIGIN, "clipboard-read", True)})
        self.assert_answered_without_asking(app, "ask-clipboard", "clipboard", "text")

        # The frame's click: the question names the frame, never the application, and the
        # answer is the frame's alone.
        self.click_in_frame(app, "frame-clipboard")
        self.desktop.other_log.wait_for(ev="asking", kind="clipboard", via="click", timeout=10)
        frame_bar = wait_until("the frame's question", lambda: (
            self.bar(app) if self.bar(app).height or self.frame_answers("clipboard") else None))
        time.sleep(QUIET_PERIOD)  # and the bar's buttons take input
        self.assertEqual(self.frame_answers("clipboard"), [],
                         "the frame read the clipboard under the application's grant")
        self.assertNotEqual(frame_bar.question(), app_bar.question())
        self.click_in_bar(app, "Block")
        wait_until("the frame's clipboard request answered",
                   lambda: self.frame_answers("clipboard") == ["error"])
        self.wait_for_no_bar(app)

        # A key pressed in the frame, which has the keyboard since the click, asks in the frame's
        # name too: its answer holds, the application's grant is not used.
        app.key("c")
        self.desktop.other_log.wait_for(ev="asking", kind="clipboard", via="key", timeout=10)
        wait_until("the frame's key request answered",
                   lambda: len(self.frame_answers("clipboard")) == 2)
        self.assertEqual(self.frame_answers("clipboard"), ["error", "error"])

        # Pointer lock, asked by no one before: the question is the frame's, and so is the
        # answer.
        self.click_in_frame(app, "frame-pointer-lock")
        frame_clicked = time.monotonic()
        self.desktop.other_log.wait_for(ev="asking", kind="pointer-lock", timeout=10)
        lock_bar = self.wait_for_bar(app)
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.frame_answers("pointer-lock"), [])
        self.click_in_bar(app, "Block")
        wait_until("the frame's pointer-lock request answered",
                   lambda: self.frame_answers("pointer-lock") == ["error"])
        self.wait_for_no_bar(app)
        self.assertEqual(self.saved_answers(), {(APP_ORIGIN, "clipboard-read", True),
                                                (OTHER_ORIGIN, "clipboard-read", False),
                                                (OTHER_ORIGIN, "pointer-lock", False)})
        self.assertNotEqual(lock_bar.question(), app_bar.question())

        # The application's own click still reads under its grant, once the frame's own input can
        # no longer be used (a frame keeps the user's activation for five seconds).
        time.sleep(max(0.0, frame_clicked + 5.5 - time.monotonic()))
        self.assert_answered_without_asking(app, "ask-clipboard", "clipboard", "text")
        app.assert_still_shows(self, page)

    def test_a_frames_activation_used_after_a_click_in_the_application_is_not_the_applications(self):
        app, page = self.open_requester_page()
        self.assert_asks_and_waits(app, "ask-clipboard", "clipboard")
        self.click_in_bar(app, "Allow")
        self.wait_for_no_bar(app)
        self.assertEqual(self.wait_for_answers("clipboard", 1), ["text"])
        # The frame is clicked, the user goes on to the application's document, and the frame
        # reads the clipboard with the activation of its own click: never under the application's
        # grant. It is refused, as no one can tell who asks; should the application's click come
        # only after the request (a slow machine), the question is the frame's, and blocked.
        self.click_in_frame(app, "frame-clipboard-soon")
        app.click("alive")
        self.desktop.other_log.wait_for(ev="asking", kind="clipboard", via="soon", timeout=10)
        wait_until("the frame's request answered or asked",
                   lambda: self.frame_answers("clipboard") or self.bar(app).height)
        if not self.frame_answers("clipboard"):
            time.sleep(QUIET_PERIOD)  # the bar's buttons take input
            self.click_in_bar(app, "Block")
            wait_until("the frame's request answered", lambda: self.frame_answers("clipboard"))
        self.assertEqual(self.frame_answers("clipboard"), ["error"])
        self.assertEqual(self.saved_answers() - {(OTHER_ORIGIN, "clipboard-read", False)},
                         {(APP_ORIGIN, "clipboard-read", True)})
        app.assert_still_shows(self, page)

    def test_no_print_opens_the_dialog_on_a_page_with_a_frame_of_another_origin(self):
        app, _ = self.open_requester_page()
        dialogs = lambda: [w for w in app.windows() if w != app.window]
        # The frame's print() on the user's click inside it opens nothing.
        # (print() returns only once a dialog it opened is closed.)
        self.click_in_frame(app, "frame-print")
        frame_clicked = time.monotonic()
        printed = lambda: self.desktop.other_log.find(ev="printed", page="requester-frame")
        wait_until("the frame's print() returning, or a dialog", lambda: printed() or dialogs())
        time.sleep(QUIET_PERIOD)
        self.assertEqual(dialogs(), [], "the frame's print() opened the print dialog")
        # Nor does the application's print() on its own click, once the frame's input is past
        # use: WebKitGTK does not say which frame calls print(), and the frame may call it just
        # as well (PrintTests show the application's print() on a page without such frames).
        time.sleep(max(0.0, frame_clicked + 5.5 - time.monotonic()))
        app.click("print")
        wait_until("the application's print() returning",
                   lambda: self.desktop.log.find(ev="printed", page="permission-requester"))
        self.assertEqual(dialogs(), [], "a print() opened the print dialog")
        # Ctrl+P, the user's own, still does.
        app.key("ctrl+p")
        wait_until("the print dialog", dialogs)
        self.desktop.display.request_close(app.window)
        self.assertEqual(app.process.wait(5), 0, app.stderr())


if __name__ == "__main__":
    main()
