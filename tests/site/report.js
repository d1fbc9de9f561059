// What every test page shares: it tells the test server what it observes, as GET /log?ev=...
// requests that land in the server's request log, and where its targets are on screen.
//
// Each document gets a random id when it loads. A report carrying the same id later proves that
// the document is still the one shown (nothing replaced or unloaded it).
'use strict';

const DOC = Math.random().toString(36).slice(2, 10);
const PAGE = document.documentElement.dataset.page;

function report(ev, fields = {}) {
  const query = new URLSearchParams({ ev, page: PAGE, doc: DOC, ...fields });
  return fetch('/log?' + query, { cache: 'no-store' }).catch(() => {});
}

// The centre of every element of class "t", in client-area coordinates: the web view fills the
// window's client area, so these are the coordinates at which the test clicks.
function layout() {
  const centres = {};
  for (const element of document.querySelectorAll('.t')) {
    const box = element.getBoundingClientRect();
    centres[element.id] = [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  }
  return JSON.stringify(centres);
}

// Only a real unload fires pagehide; a refused navigation leaves the document as it is.
addEventListener('pagehide', () => {
  navigator.sendBeacon('/log?' + new URLSearchParams({ ev: 'pagehide', page: PAGE, doc: DOC }));
});

// Registered after the link-click script's own listener on the window, so `defaultPrevented`
// tells whether that script took the click over.
addEventListener('click', (event) => {
  const target = event.target.closest('[id]');
  report('click', {
    id: target ? target.id : '',
    prevented: String(event.defaultPrevented),
    ctrl: String(event.ctrlKey),
    shift: String(event.shiftKey),
  });
});

// A document shown again from the page cache (back, forward) does not load again.
addEventListener('pageshow', (event) => {
  if (event.persisted) report('pageshow', { history: String(history.length) });
});

addEventListener('load', () => {
  report('loaded', { history: String(history.length), cookie: document.cookie, layout: layout() });
  const alive = document.getElementById('alive');
  if (alive) alive.addEventListener('click', () => report('alive'));
});
