// Test stand-in for the WebKitGTK back end's script message handler "vantrel":
// postMessage returns a promise of the reply JSON text.
globalThis.webkit = {
  messageHandlers: {
    vantrel: { postMessage: globalThis.__testChannel.post },
  },
};
