// Runs in the web process extension's own script world, where the page's scripts cannot
// replace window.stop or location.replace. Stops a navigation of the main frame to an about:
// address, which commits in the very step that starts it, and then loads `refused`, an address
// that fails at once: a frame stopped at that point cannot load anything until its next
// navigation ends.
(refused) => {
  'use strict';
  window.stop();
  location.replace(refused);
}
