// Test-only: carries bridge requests from the page to the test's backend,
// which answers on the serving origin at /__bridge, standing in for the
// native side. Everything is taken at document start so that pages replacing
// globals later do not disturb the channel. `idle()` settles once every
// request sent so far has had its reply handled by the page.
(() => {
  const fetch_ = globalThis.fetch.bind(globalThis);
  const endpoint = new URL('/__bridge', location.href).href;
  const frame_url = location.href;
  const in_flight = new Set();

  const post = (message) => {
    const exchange = (async () => {
      const response = await fetch_(endpoint, {
        method: 'POST',
        headers: { 'x-frame-url': frame_url },
        body: message,
      });
      return await response.text();
    })();
    const tracked = exchange.then(
      () => new Promise((resolve) => setTimeout(resolve, 0)),
      () => {},
    );
    in_flight.add(tracked);
    tracked.then(() => in_flight.delete(tracked));
    return exchange;
  };

  const idle = async () => {
    while (in_flight.size > 0) await Promise.allSettled([...in_flight]);
  };

  Object.defineProperty(globalThis, '__testChannel', { value: Object.freeze({ post, idle }) });
})();
