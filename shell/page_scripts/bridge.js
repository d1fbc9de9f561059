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
// Every call settles. What the native side could not read, or could not tell
// which call it belongs to, is refused here before it is sent: arguments that
// JSON cannot carry unchanged, lone UTF-16 surrogates, and requests beyond the
// native side's size and depth limits. The transports post only the JSON text
// made here, never a value of the page: WebKit drops a posted value it cannot
// serialise without any answer.
//
// Transport contract: the transport script leaves, under the global property
// keyed Symbol.for("vantrel.bridge.transport"), a function
//   connect(deliver) -> send(id, requestJson)
// `send` posts one request; the transport calls `deliver(reply, id)` for every
// reply it receives, with the reply as it arrived: already parsed (an object)
// or as JSON text, which the bridge parses. So a reply is turned from text into
// an object exactly once. `id` is that of the request the reply answers when
// the transport knows it (a reply bound to its request), and undefined when the
// bridge must match the reply by its own id; a reply it cannot match is
// dropped. A transport that cannot post answers with an error reply for that id
// itself. The bridge takes the property and deletes it, so the page's global
// object gains exactly two read-only members:
//   __VANTREL_PATTERN__          frozen {pattern: "brownfield"}
//   __VANTREL_INVOKE__(command, args = {}) -> Promise
//       resolves with the reply's `result`; rejects with an Error whose
//       message is the reply's `error`, or with a TypeError or RangeError of
//       the bridge's own when the call cannot be sent.
(() => {
  'use strict';

  const TRANSPORT_KEY = Symbol.for('vantrel.bridge.transport');

  // The native side's limits, MAX_BRIDGE_MESSAGE_BYTES and
  // MAX_BRIDGE_MESSAGE_DEPTH in shell/core/bridge_protocol.hpp: the size of the
  // request JSON in bytes of UTF-8, and how deep it nests, the request object
  // being level 1.
  const MAX_MESSAGE_BYTES = 1024 * 1024;
  const MAX_MESSAGE_DEPTH = 128;

  // Everything the bridge calls later is taken now: once the page's own scripts
  // run they may replace any global, and the bridge must keep working.
  const global = globalThis;
  const { create, defineProperty, freeze } = Object;
  const hasOwn = Object.prototype.hasOwnProperty;
  const { apply } = Reflect;
  const isArray = Array.isArray;
  const { isFinite } = Number;
  const { parse, stringify } = JSON;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const TypeErrorCtor = TypeError;
  const RangeErrorCtor = RangeError;
  const toString = String;
  const charCodeAt = String.prototype.charCodeAt;

  const connect = global[TRANSPORT_KEY];
  delete global[TRANSPORT_KEY];

  // id -> {resolve, reject} of the calls still waiting for a reply.
  const pending = create(null);
  let last_id = 0;

  const read_reply = (message) => {
    if (typeof message !== 'string') return message;
    try {
      return parse(message);
    } catch {
      return null;
    }
  };

  const deliver = (message, sent_id) => {
    const reply = read_reply(message);
    const readable = reply !== null && typeof reply === 'object';
    const id = sent_id !== undefined ? sent_id : readable ? reply.id : undefined;
    if (typeof id !== 'number') return;
    const call = pending[id];
    if (call === undefined) return;
    delete pending[id];
    if (!readable) {
      call.reject(new ErrorCtor('The page bridge received a reply it cannot read'));
    } else if (apply(hasOwn, reply, ['error'])) {
      call.reject(new ErrorCtor(toString(reply.error)));
    } else {
      call.resolve(reply.result);
    }
  };

  const send =
    typeof connect === 'function'
      ? connect(deliver)
      : (id) => deliver({ id, error: 'The page bridge has no transport' });

  const too_deep = () =>
    new RangeErrorCtor(`The bridge message is nested deeper than ${MAX_MESSAGE_DEPTH} levels`);
  const too_large = () =>
    new RangeErrorCtor(`The bridge message is larger than ${MAX_MESSAGE_BYTES} bytes`);
  const cannot_carry = (what) =>
    new TypeErrorCtor(`The command arguments hold ${what}, which JSON cannot carry`);
  const cycle = () => new TypeErrorCtor('The command arguments contain a cycle');

  // A replacer for JSON.stringify that refuses, with an error of its own, what
  // JSON would silently drop or turn into null, and so change the call, or
  // would throw on with a message of the engine's. It keeps the containers
  // being written, outermost first, to name cycles and to stop nesting beyond
  // the limit before the engine's own recursion runs out.
  const make_replacer = (refuse) => {
    const open = create(null);
    let depth = 0;
    return function (key, value) {
      // `this` holds `value`: the containers opened after it are finished.
      while (depth > 0 && open[depth - 1] !== this) --depth;
      if (depth === 0) open[depth++] = this; // JSON.stringify's wrapper, level 0
      if (depth - 1 > MAX_MESSAGE_DEPTH) refuse(too_deep());
      switch (typeof value) {
        case 'function':
          refuse(cannot_carry('a function'));
          break;
        case 'symbol':
          refuse(cannot_carry('a symbol'));
          break;
        case 'bigint':
          refuse(cannot_carry('a BigInt'));
          break;
        case 'number':
          if (!isFinite(value)) refuse(cannot_carry(toString(value)));
          break;
        case 'undefined':
          // An object member that is undefined is left out, as absent as it was;
          // in an array it would become null.
          if (isArray(this)) refuse(cannot_carry('undefined in an array'));
          break;
        case 'object':
          if (value === null) break;
          for (let level = 0; level < depth; ++level) {
            if (open[level] === value) refuse(cycle());
          }
          open[depth++] = value;
          break;
      }
      return value;
    };
  };

  // Checks the request JSON as the native side will read it: its size in
  // UTF-8, how deep it nests, and that it holds no lone surrogate, which
  // JSON.stringify writes as a \uXXXX escape and the native side refuses.
  const check_request_json = (json) => {
    // No UTF-16 code unit takes less than one byte of UTF-8.
    if (json.length > MAX_MESSAGE_BYTES) throw too_large();
    const lone_surrogate = () =>
      new TypeErrorCtor('The command name or arguments hold a lone surrogate');
    const unit = (index) => apply(charCodeAt, json, [index]);
    let bytes = 0;
    let depth = 0;
    let in_string = false;
    for (let i = 0; i < json.length; ++i) {
      const code = unit(i);
      if (code >= 0x80) {
        if (code < 0x800) {
          bytes += 2;
        } else if (code < 0xd800 || code > 0xdfff) {
          bytes += 3;
        } else if (code <= 0xdbff && (unit(i + 1) & 0xfc00) === 0xdc00) {
          bytes += 4;
          ++i;
        } else {
          throw lone_surrogate(); // written as it is by an engine older than ES2019
        }
        continue;
      }
      bytes += 1;
      if (in_string) {
        if (code === 0x22 /* " */) {
          in_string = false;
        } else if (code === 0x5c /* \ */) {
          // JSON.stringify escapes only ASCII, so each escape is 2 or 6 bytes.
          if (unit(i + 1) === 0x75 /* u */) {
            const escaped =
              (hex(unit(i + 2)) << 12) |
              (hex(unit(i + 3)) << 8) |
              (hex(unit(i + 4)) << 4) |
              hex(unit(i + 5));
            if (escaped >= 0xd800 && escaped <= 0xdfff) throw lone_surrogate();
            bytes += 5;
            i += 5;
          } else {
            bytes += 1;
            i += 1;
          }
        }
      } else if (code === 0x22) {
        in_string = true;
      } else if (code === 0x7b /* { */ || code === 0x5b /* [ */) {
        if (++depth > MAX_MESSAGE_DEPTH) throw too_deep();
      } else if (code === 0x7d /* } */ || code === 0x5d /* ] */) {
        --depth;
      }
    }
    if (bytes > MAX_MESSAGE_BYTES) throw too_large();
  };

  // The value of one hexadecimal digit's code unit.
  const hex = (code) => (code <= 0x39 ? code - 0x30 : (code | 0x20) - 0x57);

  // The request as JSON text, or a throw of the reason it cannot be sent.
  const encode_request = (id, command, args) => {
    // Without a prototype, so that no toJSON the page adds to Object.prototype
    // applies to the request itself.
    const request = create(null);
    request.id = id;
    request.command = command;
    request.arguments = args;
    let refusal = null;
    const refuse = (error) => {
      refusal = error;
      throw error;
    };
    let json;
    try {
      json = stringify(request, make_replacer(refuse));
    } catch (error) {
      // Anything else came from the arguments' own code: a getter or toJSON
      // that threw, or a value such as a boxed BigInt that JSON throws on.
      throw (
        refusal ??
        new TypeErrorCtor('The command arguments cannot be written as JSON', { cause: error })
      );
    }
    check_request_json(json);
    return json;
  };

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
      const requestJson = encode_request(id, command, args);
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
