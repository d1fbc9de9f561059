#!/usr/bin/env python3
"""End-to-end tests of the program's own notification limits: notifications made where no guard of
the web process extension runs still count against the page's minute.

    notification_limit_test.py NotificationLimitTests
"""
from desktop_test import *
from desktop_test import NotificationTests


class NotificationLimitTests(NotificationTests):
    """Bursts of 45, one every 100 ms, from a frame sandboxed without scripts (driven from the
    page, which holds the frame's constructor) and from a dedicated worker. The fixture is
    NotificationTests'; its own tests run in their group, not in this one."""

    BURST = 45  # tests/site/notifications.html's

    def tally(self, page, run):
        """The page's last counts for its run `run`."""
        found = self.desktop.log.find(ev="tally", doc=page["doc"], run=str(run))
        return {key: int(value) for key, value in found[-1].items()
                if key in ("sent", "show", "error", "close")} if found else {}

    def settled_burst(self, app, page, run):
        """The page's counts for its burst `run` once it has made all of it, and what reached the
        desktop and the page's counts have stayed the same for a while."""
        wait_until(f"run {run}: the page making its {self.BURST} notifications",
                   lambda: self.tally(page, run).get("sent") == self.BURST, timeout=60)
        def settled():
            seen = (self.tally(page, run), self.desktop_of(app))
            time.sleep(QUIET_PERIOD)
            return seen == (self.tally(page, run), self.desktop_of(app))
        wait_until(f"run {run}: the page and the desktop settled", settled, timeout=60)
        return self.tally(page, run)

    def assert_burst_held(self, app, page, button):
        """A burst from `button` puts no more than a minute's worth on the desktop, the minute's
        last of them among the ten left there."""
        app.click(button)
        counts = self.settled_burst(app, page, 0)
        notified, closed, most_open = self.desktop_of(app)
        self.assertLessEqual(len(notified), self.PER_MINUTE)
        self.assertTrue(notified[-1]["summary"].endswith(f": {self.PER_MINUTE}"), notified[-1])
        self.assertLessEqual(most_open, self.AT_A_TIME)
        self.assertEqual(len(notified) - len(closed), self.AT_A_TIME)
        return notified, counts

    def test_a_frame_without_scripts_gets_no_more_than_the_minute(self):
        app, page = self.open_flood_page()
        notified, _ = self.assert_burst_held(app, page, "burst-sandboxed-frame")
        # They were the page's: for the rest of the minute its own go nowhere either, though the
        # web process, which never saw the frame's, lets this one through. The page hears it close.
        app.click("notify")
        wait_until("the page's one more closed", lambda: self.tally(page, 1).get("close") == 1)
        time.sleep(QUIET_PERIOD)
        self.assertEqual(self.desktop_of(app)[0], notified)
        app.assert_still_shows(self, page, after="the burst")

    def test_a_dedicated_worker_gets_no_more_than_the_minute(self):
        app, page = self.open_flood_page()
        notified, counts = self.assert_burst_held(app, page, "burst-dedicated-worker")
        # The worker hears each of its notifications that is not on the desktop close: refused,
        # or taken away to keep ten there. None fails with an error.
        self.assertEqual((counts["close"], counts["error"]), (self.BURST - self.AT_A_TIME, 0))
        # Its notifications were the page's: a frame without scripts puts nothing more on the
        # desktop within the same minute.
        app.click("burst-sandboxed-frame")
        self.settled_burst(app, page, 1)
        self.assertEqual(self.desktop_of(app)[0], notified)
        app.assert_still_shows(self, page, after="the bursts")


# Only this group's tests: NotificationTests' run in their own group.
for _name in [name for name in dir(NotificationTests) if name.startswith("test")]:
    setattr(NotificationLimitTests, _name, None)


if __name__ == "__main__":
    main()
