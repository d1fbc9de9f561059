// Runs in the web process extension's own script world, in each document of the main frame,
// before the page's scripts. `decide(url)` asks the program, synchronously, whether the main
// frame may navigate to `url`; a refused navigation is cancelled here, before its policy is asked
// and before anything of it is sent.
//
// The navigate event of the main frame's window is fired for the main frame's navigations only,
// never for a frame's, so nothing here has to tell frames apart. It is fired for navigations that
// a document of the page's own origin starts (links, forms, location, history, reload); those
// that another origin starts (a framed page's link to the top window), server redirects, and
// history steps that cannot be cancelled, are decided when their request is about to leave.
// The page cannot reach this listener: it lives in a script world of its own, and it is added
// before any of the page's listeners.
(decide) => {
  'use strict';
  navigation.addEventListener('navigate', (event) => {
    if (event.cancelable && !decide(event.destination.url)) {
      event.preventDefault();
    }
  });
}
