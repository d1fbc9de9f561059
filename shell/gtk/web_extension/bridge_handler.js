// Evaluated by the web process extension in the page's own script world of every frame, before
// any script of the frame runs. `post(text, resolve, reject)` sends `text` to the program with the
// URL of this frame's document, which the extension takes from WebKit: nothing the page writes
// changes whose call the program judges. Once the frame shows another document, `post` rejects
// instead, however long another frame keeps this handler. Gives the bridge's transport
// (shell/page_scripts/transport_webkit.js) the handler it expects: postMessage(text) returns a
// promise of the program's reply, the reply JSON text. Only text is sent; anything else arrives as
// an empty message, which the program answers as undecodable.
(post) => {
  'use strict';
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const { defineProperty, freeze } = Object;
  const handler = freeze({
    postMessage(message) {
      return new PromiseCtor((resolve, reject) => {
        post(typeof message === 'string' ? message : '', resolve,
             (text) => reject(new ErrorCtor(text)));
      });
    },
  });
  defineProperty(globalThis, 'webkit', {
    value: freeze({ messageHandlers: freeze({ vantrel: handler }) }),
    configurable: true,
  });
}
