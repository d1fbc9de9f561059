// Evaluated by the web process extension in its own script world of every frame, before any
// script of the frame runs, with the function that tells the program where the user's input went.
// Each event of the kinds that give a document the user's activation (keydown, mousedown,
// pointerdown, pointerup, touchend) that the user made, not a script, is reported with the origin
// of this frame's document. The listeners are the window's first, in a world the page cannot
// reach, so the page can neither stop nor fake a report.
(report) => {
  'use strict';
  const listener = (event) => {
    if (event.isTrusted) {
      report(self.origin);
    }
  };
  for (const type of ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend']) {
    addEventListener(type, listener, { capture: true, passive: true });
  }
}
