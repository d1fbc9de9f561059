// Test stand-in for WebView2's chrome.webview: postMessage sends the request
// and the reply comes back later as a "message" event whose data is the reply,
// already parsed, as PostWebMessageAsJson delivers it.
(() => {
  const post = globalThis.__testChannel.post;
  const parse = JSON.parse;  // taken now: some tests replace the page's JSON later
  const webview = new EventTarget();
  webview.postMessage = (message) => {
    post(message).then((reply) => {
      webview.dispatchEvent(new MessageEvent('message', { data: parse(reply) }));
    });
  };
  globalThis.chrome ??= {};
  globalThis.chrome.webview = webview;
})();
