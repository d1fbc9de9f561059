// The dedicated worker of notifications.html: on a message { count, every }, makes `count`
// notifications with `new Notification(...)`, one every `every` milliseconds, and tells the page
// how many it has made ({ sent }) and each event one of them fired ({ event }).
'use strict';

self.addEventListener('message', ({ data: { count, every } }) => {
  let sent = 0;
  const next = () => {
    sent += 1;
    const notification = new Notification(`worker burst: ${sent}`, {
      body: `Notification ${sent} of ${count}`,
    });
    for (const event of ['show', 'error', 'close', 'click']) {
      notification.addEventListener(event, () => self.postMessage({ event }), { once: true });
    }
    self.postMessage({ sent });
    if (sent < count) setTimeout(next, every);
  };
  next();
});
