// The service worker of notifications.html: on a message, tries to show that many notifications
// from inside itself, and reports (as ev=worker-notifications) how many it could show and the
// error of the first it could not.
'use strict';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('message', (event) => {
  const tries = [];
  let error = '';
  for (let n = 0; n < event.data; ++n) {
    try {
      tries.push(self.registration.showNotification(`worker ${n + 1}`).then(() => true, (e) => {
        error = error || e.name;
        return false;
      }));
    } catch (e) {
      error = error || e.name;
    }
  }
  event.waitUntil(Promise.all(tries).then((shown) => fetch('/log?' + new URLSearchParams({
    ev: 'worker-notifications', shown: String(shown.filter((ok) => ok).length), error,
  }))));
});
