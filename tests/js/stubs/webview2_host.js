// Test stand-in for WebView2's chrome.webview: postMessage sends the request
// and the reply comes back later as a "message" event whose data is the reply
// JSON text.
(() => {
  const post = globalThis.__testChannel.post;
  const webview = new EventTarget();
  webview.postMessage = (message) => {
    post(message).then((reply) => {
      webview.dispatchEvent(new MessageEvent('message', { data: reply }));
    });
  };
  globalThis.chrome ??= {};
  globalThis.chrome.webview = webview;
})();
