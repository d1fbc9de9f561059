// Page bridge: lets scripts in the page call native commands by name.
//
// Added at document start to every frame, after the back end's transport script
// (transport_webkit.js or transport_webview2.js), before any script of the page.
//
// Wire form, JSON text in both directions:
//   request  {"id": <number>, "command": <string>, "arguments": <object>}
//   reply    {"id": <number>, "result": <any>}
//         or {"id": <number>, "error": <string>}
// `id` is unique within the document; a reply carries the id of the request it
// answers, and replies may arrive in any order. Commands of an extension are
// named "<extension>:<command>": the `opener` extension's open-URL command is
// "opener:open_url" with the single argument `url`.
//
// Transport contract: the transport script leaves, under the global property
// keyed Symbol.for("vantrel.bridge.transport"), a function
//   connect(deliver) -> send(id, requestJson)
// `send` posts one request; the transport calls `deliver(reply)` for every
// reply it receives, with the reply as it arrived: already parsed (an object)
// or as JSON text, which the bridge parses. So a reply is turned from text into
// an object exactly once. A transport that cannot post answers with an error
// reply for that id itself. The bridge takes the property and deletes it, so the
// page's global object gains exactly two read-only members:
//   __VANTREL_PATTERN__          frozen {pattern: "brownfield"}
//   __VANTREL_INVOKE__(command, args = {}) -> Promise
//       resolves with the reply's `result`; rejects with an Error whose
//       message is the reply's `error`.
(() => {
  'use strict';

  const TRANSPORT_KEY = Symbol.for('vantrel.bridge.transport');

  // Everything the bridge calls later is taken now: once the page's own scripts
  // run they may replace any global, and the bridge must keep working.
  const global = globalThis;
  const { create, defineProperty, freeze } = Object;
  const hasOwn = Object.prototype.hasOwnProperty;
  const { apply } = Reflect;
  const isArray = Array.isArray;
  const { parse, stringify } = JSON;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const TypeErrorCtor = TypeError;
  const toString = String;

  const connect = global[TRANSPORT_KEY];
  delete global[TRANSPORT_KEY];

  // id -> {resolve, reject} of the calls still waiting for a reply.
  const pending = create(null);
  let last_id = 0;

  const deliver = (message) => {
    let reply = message;
    if (typeof message === 'string') {
      try {
        reply = parse(message);
      } catch {
        return;
      }
    }
    if (reply === null || typeof reply !== 'object') return;
    const call = pending[reply.id];
    if (call === undefined) return;
    delete pending[reply.id];
    if (apply(hasOwn, reply, ['error'])) {
      call.reject(new ErrorCtor(toString(reply.error)));
    } else {
      call.resolve(reply.result);
    }
  };

  const send =
    typeof connect === 'function'
      ? connect(deliver)
      : (id) => deliver({ id, error: 'The page bridge has no transport' });

  const invoke = (command, args = {}) =>
    new PromiseCtor((resolve, reject) => {
      // A throw in here becomes the rejection of the returned promise.
      if (typeof command !== 'string') {
        throw new TypeErrorCtor('The command name must be a string');
      }
      if (args === null || typeof args !== 'object' || isArray(args)) {
        throw new TypeErrorCtor('The command arguments must be an object');
      }
      const id = ++last_id;
      const requestJson = stringify({ id, command, arguments: args });
      pending[id] = { resolve, reject };
      try {
        send(id, requestJson);
      } catch (error) {
        delete pending[id];
        throw error;
      }
    });

  defineProperty(global, '__VANTREL_PATTERN__', {
    value: freeze({ pattern: 'brownfield' }),
  });
  defineProperty(global, '__VANTREL_INVOKE__', { value: freeze(invoke) });
})();
