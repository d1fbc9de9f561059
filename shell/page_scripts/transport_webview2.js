// Page bridge transport for WebView2; bridge.js describes the contract.
//
// Requests go out with chrome.webview.postMessage(requestJson), which the back
// end reads with TryGetWebMessageAsString. Replies come back as "message"
// events on chrome.webview; the back end posts each with
// PostWebMessageAsJson(replyJson), so it arrives already parsed and goes to the
// bridge as it is. A reply posted with PostWebMessageAsString (JSON text) is
// accepted too. Replies to all of the document's calls share the one event, so
// the bridge matches them by id, and drops one that names no call of its own
// (another frame's, say, or one whose id the native side could not read).
(() => {
  'use strict';

  const TRANSPORT_KEY = Symbol.for('vantrel.bridge.transport');

  // Bound now: the page may later replace or remove window.chrome.webview.
  const webview = globalThis.chrome?.webview;
  const post = webview ? webview.postMessage.bind(webview) : null;
  const listen = webview ? webview.addEventListener.bind(webview) : null;

  const connect = (deliver) => {
    if (listen !== null) {
      listen('message', (event) => {
        const data = event.data;
        if (typeof data === 'string' || (data !== null && typeof data === 'object')) {
          deliver(data);
        }
      });
    }
    return (id, requestJson) => {
      if (post === null) {
        deliver({ id, error: 'The page bridge is not available in this frame' });
        return;
      }
      post(requestJson);
    };
  };

  Object.defineProperty(globalThis, TRANSPORT_KEY, { value: connect, configurable: true });
})();
