#!/usr/bin/env python3
"""End-to-end tests of the file in the profile that keeps the user's answers to permission
requests (site-permissions.json): whatever is at its path, the program starts.

    answers_file_test.py AnswersFileTests
"""
import stat

from desktop_test import *


class AnswersFileTests(DesktopCase):

    def test_a_fifo_at_the_answers_files_path_is_said_once_and_the_window_opens(self):
        # Opened for reading as a file is, a FIFO would wait for a writer that never comes.
        path = answers_file(self.desktop)
        os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
        os.mkfifo(path, 0o600)
        app = self.start_app()
        app.loaded("index")
        lines = [line for line in app.stderr().splitlines() if "site permissions" in line]
        self.assertEqual(len(lines), 1, app.stderr())
        self.assertIn(f"{path}: not a regular file", lines[0])
        self.assertEqual(app.close(), 0)
        # Left as it was: only the user's next answer replaces it.
        self.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode))


if __name__ == "__main__":
    main()
