// Page bridge transport for WebKitGTK; bridge.js describes the contract.
//
// The back end's web process extension puts the handler webkit.messageHandlers.vantrel into every
// frame before this script runs (shell/gtk/web_extension/bridge_handler.js): postMessage(requestJson)
// returns a promise of the native side's reply, the reply JSON text, and the message goes out with
// the URL of this frame's document, which the native side judges the call by. A promise rejected
// on the way becomes an error reply. Each reply is bound to its request, so it goes to the bridge
// with the request's id: the call settles even when the reply cannot name it.
(() => {
  'use strict';

  const TRANSPORT_KEY = Symbol.for('vantrel.bridge.transport');

  // Bound now: the page may later replace or remove window.webkit.
  const handler = globalThis.webkit?.messageHandlers?.vantrel;
  const post = handler ? handler.postMessage.bind(handler) : null;
  const { apply } = Reflect;
  const then = Promise.prototype.then;
  const toString = String;

  const connect = (deliver) => (id, requestJson) => {
    const fail = (error) => {
      const text =
        error !== null && typeof error === 'object' && typeof error.message === 'string'
          ? error.message
          : toString(error);
      deliver({ id, error: text }, id);
    };
    if (post === null) {
      fail('The page bridge is not available in this frame');
      return;
    }
    apply(then, post(requestJson), [(reply) => deliver(reply, id), fail]);
  };

  Object.defineProperty(globalThis, TRANSPORT_KEY, { value: connect, configurable: true });
})();
