// The page bridge (bridge.js with each back end's transport) and the opener's
// link-click script, run in Chromium with real clicks.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  PLATFORM_NAMES,
  acl_answer,
  count_live_functions,
  launch_browser,
  open_context,
  settle,
  start_site,
} from './harness.js';

// The native side's limits (MAX_BRIDGE_MESSAGE_BYTES and MAX_BRIDGE_MESSAGE_DEPTH
// in shell/core/bridge_protocol.hpp), which bridge.js mirrors.
const LIMITS = { max_bytes: 1024 * 1024, max_depth: 128 };

// `value` wrapped in `levels` arrays.
const nest = (levels, value) => {
  for (let i = 0; i < levels; ++i) value = [value];
  return value;
};

// Calls the bridge must refuse before sending, by name: [command, args]. Runs
// in the page (its source is the calls page's script), where it builds values
// that cannot cross into the page from here. A request nests as deep as the
// innermost value of its arguments' member `a` plus 3.
function refused_calls({ max_bytes, max_depth }) {
  const nest = (levels, value) => {
    for (let i = 0; i < levels; ++i) value = [value];
    return value;
  };
  const cyclic = { a: {} };
  cyclic.a.back = cyclic;
  const cyclic_list = [];
  cyclic_list.push({ list: cyclic_list });
  return {
    'a command name that is no string': [42, {}],
    'null arguments': ['demo:x', null],
    'string arguments': ['demo:x', 'url'],
    'array arguments': ['demo:x', ['url']],
    'a cycle': ['demo:x', cyclic],
    'a cycle through an array': ['demo:x', { list: cyclic_list }],
    'a function': ['demo:x', { url: () => 'https://example.com/' }],
    'a symbol in an array': ['demo:x', { list: [Symbol('s')] }],
    'a BigInt': ['demo:x', { n: 1n }],
    'NaN': ['demo:x', { n: NaN }],
    '-Infinity in an array': ['demo:x', { list: [-Infinity] }],
    'undefined in an array': ['demo:x', { list: [1, undefined] }],
    'a hole in an array': ['demo:x', { list: [1, , 3] }], // eslint-disable-line no-sparse-arrays
    'a function from toJSON': ['demo:x', { when: { toJSON: () => () => 1 } }],
    'a getter that throws': [
      'demo:x',
      {
        get url() {
          throw new Error('no url');
        },
      },
    ],
    'a boxed BigInt': ['demo:x', { n: Object(1n) }],
    'a lone high surrogate in the command': ['demo:x\ud800', {}],
    'a lone low surrogate in a value': ['demo:x', { text: 'a\udc00b' }],
    'a lone surrogate in a key': ['demo:x', { ['k\ud83d']: 1 }],
    'a surrogate pair reversed': ['demo:x', { text: '\ude00\ud83d' }],
    'a lone surrogate at the very end': ['demo:x', { text: 'end\ud83d' }],
    'nesting one level too deep': ['demo:x', { a: nest(max_depth - 2, { b: 1 }) }],
    'an empty object one level too deep': ['demo:x', { a: nest(max_depth - 2, {}) }],
    'nesting far too deep': ['demo:x', { a: nest(100_000, 0) }],
    'far too large': ['demo:x', { text: 'x'.repeat(max_bytes) }],
  };
}

// Replies the native side should never send, each naming no call: what the
// backend answers to each command.
const UNMATCHED = {
  'demo:anonymous': { id: null, error: 'anonymous' },
  'demo:not-an-object': { raw: '"text"' },
  'demo:garbled': { raw: '{"id": 1, "error": ' },
};
// Those each transport can receive. WebView2 delivers replies parsed, so text
// that is no JSON never reaches the bridge there.
const UNMATCHED_BY_PLATFORM = {
  webkit: ['demo:anonymous', 'demo:not-an-object', 'demo:garbled'],
  webview2: ['demo:anonymous', 'demo:not-an-object'],
};
const unmatched_answer = (request) => UNMATCHED[request.command] ?? acl_answer(request);

const cannot_carry = (what) => [
  'TypeError',
  `The command arguments hold ${what}, which JSON cannot carry`,
];
const CYCLE = ['TypeError', 'The command arguments contain a cycle'];
const LONE_SURROGATE = ['TypeError', 'The command name or arguments hold a lone surrogate'];
const TOO_DEEP = ['RangeError', 'The bridge message is nested deeper than 128 levels'];
const TOO_LARGE = ['RangeError', 'The bridge message is larger than 1048576 bytes'];
const NOT_JSON = ['TypeError', 'The command arguments cannot be written as JSON'];

// How bridge.js refuses each of refused_calls: [error name, message].
const REFUSALS = {
  'a command name that is no string': ['TypeError', 'The command name must be a string'],
  'null arguments': ['TypeError', 'The command arguments must be an object'],
  'string arguments': ['TypeError', 'The command arguments must be an object'],
  'array arguments': ['TypeError', 'The command arguments must be an object'],
  'a cycle': CYCLE,
  'a cycle through an array': CYCLE,
  'a function': cannot_carry('a function'),
  'a symbol in an array': cannot_carry('a symbol'),
  'a BigInt': cannot_carry('a BigInt'),
  'NaN': cannot_carry('NaN'),
  '-Infinity in an array': cannot_carry('-Infinity'),
  'undefined in an array': cannot_carry('undefined in an array'),
  'a hole in an array': cannot_carry('undefined in an array'),
  'a function from toJSON': cannot_carry('a function'),
  'a getter that throws': NOT_JSON,
  'a boxed BigInt': NOT_JSON,
  'a lone high surrogate in the command': LONE_SURROGATE,
  'a lone low surrogate in a value': LONE_SURROGATE,
  'a lone surrogate in a key': LONE_SURROGATE,
  'a surrogate pair reversed': LONE_SURROGATE,
  'a lone surrogate at the very end': LONE_SURROGATE,
  'nesting one level too deep': TOO_DEEP,
  'an empty object one level too deep': TOO_DEEP,
  'nesting far too deep': TOO_DEEP,
  'far too large': TOO_LARGE,
};

// Records, after the link-click script's own window listener, whether each
// click had its default action prevented, then prevents it so that the page
// stays put. Also collects uncaught errors and unhandled rejections.
const RECORDER = `<script>
  window.seen = [];
  window.errors = [];
  window.unhandled = [];
  for (const type of ['click', 'auxclick']) {
    addEventListener(type, (event) => {
      seen.push({ type, prevented: event.defaultPrevented });
      event.preventDefault();
    });
  }
  addEventListener('error', (event) => errors.push(event.message));
  addEventListener('unhandledrejection', (event) => unhandled.push(String(event.reason)));
</script>`;

const PAGES = {
  '/links.html': () => `<!doctype html><meta charset="utf-8">${RECORDER}
    <p><a id="blank" target="_blank" href="https://other.example/a/b?c=d#e">blank</a>
    <p><a id="blank-child" target="_blank" href="https://other.example/child"><span>child</span></a>
    <p><a id="same-origin" target="_blank" href="/inner page.html?x=ü">same origin</a>
    <p><a id="mailto" target="_blank" href="mailto:someone@example.com?subject=Hi there">mail</a>
    <p><a id="tel" href="tel:+1-555-0100">tel</a>
    <p><a id="plain" href="https://other.example/plain">plain</a>
    <p><a id="named" target="other" href="https://other.example/named">named</a>
    <p><a id="upper" target="_BLANK" href="https://other.example/upper">upper</a>
    <p><a id="no-href" target="_blank">no href</a>
    <p><a id="javascript" target="_blank" href="javascript:void 0">javascript</a>
    <p><a id="ftp" target="_blank" href="ftp://files.example/file">ftp</a>
    <p><a id="unparsable" target="_blank" href="http://[::1">unparsable</a>
    <p><a id="page-prevented" target="_blank" href="https://other.example/p"
          onclick="event.preventDefault()">prevented by the page</a>
    <p id="not-a-link">not a link</p>
    <div id="host"></div>
    <script>
      document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML =
        '<a id="in-shadow" target="_blank" href="https://other.example/shadow"><span>shadow</span></a>';
    </script>`,

  '/framed.html': ({ frame_origin }) => `<!doctype html>${RECORDER}
    <iframe id="frame" src="${frame_origin}/frame.html"></iframe>`,

  '/frame.html': () => `<!doctype html>${RECORDER}
    <a id="in-frame" target="_blank" href="https://other.example/framed">in frame</a>`,

  // Only the first <base> with a target counts.
  '/base.html': () => `<!doctype html>
    <base href="https://base.example/dir/"><base target="_blank"><base target="_self">
    ${RECORDER}
    <p><a id="inherits" href="page?q=1">inherits _blank</a>
    <p><a id="explicit-empty" target="" href="page">explicit empty target</a>`,

  '/bare.html': () => `<!doctype html>
    <p><a id="blank" target="_blank" href="https://other.example/bare">blank</a>
    <p><a id="control" target="_BLANK" href="/bare.html">left to the browser</a>
    <script>
      window.unhandled = [];
      addEventListener('unhandledrejection', (event) => unhandled.push(String(event.reason)));
    </script>`,

  '/calls.html': () => `<!doctype html>${RECORDER}
    <script>window.refused_calls = ${refused_calls};</script>`,

  // Replaces, once loaded, every global the bridge and link-click script use.
  '/hostile.html': () => `<!doctype html>${RECORDER}
    <a id="blank" target="_blank" href="https://other.example/hostile">blank</a>
    <script>
      window.attempts = {
        assign: Reflect.set(window, '__VANTREL_INVOKE__', () => 'replaced'),
        remove: Reflect.deleteProperty(window, '__VANTREL_INVOKE__'),
        redefine: Reflect.defineProperty(window, '__VANTREL_INVOKE__', { value: () => 'replaced' }),
      };
      JSON.stringify = () => '"hijacked"';
      JSON.parse = () => ({ id: -1, result: 'hijacked' });
      window.URL = function () { throw new Error('hijacked URL'); };
      Promise.prototype.catch = function () { throw new Error('hijacked catch'); };
      String.prototype.charCodeAt = () => 0x22;
      Number.isFinite = () => false;
      Object.create = () => ({ hijacked: true });
      window.TypeError = window.RangeError = function () { throw new Error('hijacked error'); };
      window.webkit = undefined;
      window.chrome = undefined;
    </script>`,
};

let site;
let browser;

before(async () => {
  [site, browser] = await Promise.all([start_site(PAGES), launch_browser()]);
});

after(async () => {
  await Promise.all([browser?.close(), site?.close()]);
});

const OPEN_URL = 'opener:open_url';

// A call that never settles would otherwise hang the run.
const LIMIT = { timeout: 30_000 };

for (const platform of PLATFORM_NAMES) {
  describe(`page bridge over the ${platform} transport`, () => {
    let session;
    before(async () => {
      session = await open_context(browser, { platform });
    });
    after(() => session.context.close());

    const load = async (path = '/base.html') => {
      site.backend.reset();
      await session.page.goto(site.origin + path);
      return { page: session.page, backend: site.backend };
    };

    test('adds only a frozen "brownfield" pattern and a frozen invoke', LIMIT, async () => {
      const { page } = await load();
      const baseline = await open_context(browser, { platform, scripts: 'channel' });
      await baseline.page.goto(site.origin + '/base.html');
      const own_keys = () => [
        ...Object.getOwnPropertyNames(window),
        ...Object.getOwnPropertySymbols(window).map(String),
      ];
      const before_bridge = new Set(await baseline.page.evaluate(own_keys));
      await baseline.context.close();

      const added = (await page.evaluate(own_keys)).filter((key) => !before_bridge.has(key));
      assert.deepEqual(added.sort(), ['__VANTREL_INVOKE__', '__VANTREL_PATTERN__']);

      const published = await page.evaluate(() => {
        const describe = (name) => {
          const { writable, configurable } = Object.getOwnPropertyDescriptor(window, name);
          return { writable, configurable, frozen: Object.isFrozen(window[name]) };
        };
        const pattern = window.__VANTREL_PATTERN__;
        return {
          pattern: describe('__VANTREL_PATTERN__'),
          invoke: describe('__VANTREL_INVOKE__'),
          members: { ...pattern },
          replaced: Reflect.set(window, '__VANTREL_PATTERN__', { pattern: 'isolation' }),
          changed: Reflect.set(pattern, 'pattern', 'isolation'),
        };
      });
      const read_only = { writable: false, configurable: false, frozen: true };
      assert.deepEqual(published, {
        pattern: read_only,
        invoke: read_only,
        members: { pattern: 'brownfield' },
        replaced: false,
        changed: false,
      });
    });

    test('sends {id, command, arguments} and resolves with the result', LIMIT, async () => {
      const { page, backend } = await load();
      backend.answer = (request) => ({ result: { echo: request.arguments, n: request.id } });
      const results = await page.evaluate(() =>
        Promise.all([
          __VANTREL_INVOKE__('demo:echo', { text: '"ü" & <漢字>', list: [1, null, true] }),
          __VANTREL_INVOKE__('demo:echo'),
        ]),
      );
      const [first, second] = backend.requests.map(({ request }) => request);
      assert.deepEqual(first, {
        id: first.id,
        command: 'demo:echo',
        arguments: { text: '"ü" & <漢字>', list: [1, null, true] },
      });
      assert.deepEqual(second, { id: second.id, command: 'demo:echo', arguments: {} });
      assert.equal(typeof first.id, 'number');
      assert.notEqual(first.id, second.id);
      assert.deepEqual(results, [
        { echo: first.arguments, n: first.id },
        { echo: {}, n: second.id },
      ]);
    });

    test('rejects with an Error whose message is exactly the error text', LIMIT, async () => {
      const { page, backend } = await load();
      const text = `Command "x" <y> & z – ü 漢字 \\ not allowed`;
      backend.answer = (request) =>
        request.command === 'demo:fail' ? { error: text } : acl_answer(request);
      const outcomes = await page.evaluate((commands) => {
        const outcome = (command) =>
          __VANTREL_INVOKE__(command, { url: 'https://example.com/' }).then(
            (value) => ({ resolved: value }),
            (error) => ({ is_error: error instanceof Error, message: error.message }),
          );
        return Promise.all(commands.map(outcome));
      }, ['demo:fail', OPEN_URL]);
      assert.deepEqual(outcomes, [
        { is_error: true, message: text },
        { is_error: true, message: 'Command opener:open_url not allowed by ACL' },
      ]);
    });

    test('matches replies to their calls when they come back out of order', LIMIT, async () => {
      const { page, backend } = await load();
      let release_first;
      const first_held = new Promise((resolve) => (release_first = resolve));
      backend.answer = async ({ arguments: { n } }) => {
        if (n === 1) await first_held;
        else setTimeout(release_first, 50);
        return n === 1 ? { result: 'one' } : { error: 'two' };
      };
      const settled = await page.evaluate(() => {
        const order = [];
        const record = (promise) =>
          promise.then(
            (value) => order.push(`resolved ${value}`),
            (error) => order.push(`rejected ${error.message}`),
          );
        return Promise.all([
          record(__VANTREL_INVOKE__('demo:n', { n: 1 })),
          record(__VANTREL_INVOKE__('demo:n', { n: 2 })),
        ]).then(() => order);
      });
      assert.deepEqual(settled, ['rejected two', 'resolved one']);
    });

    test('refuses, with the reason, every call the native side could not read', LIMIT, async () => {
      const { page, backend } = await load('/calls.html');
      const outcomes = await page.evaluate(async (limits) => {
        const settled = {};
        for (const [name, [command, args]] of Object.entries(refused_calls(limits))) {
          const call = __VANTREL_INVOKE__(command, args);
          settled[name] = !(call instanceof Promise)
            ? 'not a promise'
            : await call.then(
                () => 'resolved',
                (error) => [
                  error.name,
                  error.message,
                  ...(error.cause ? [error.cause.message] : []),
                ],
              );
        }
        return settled;
      }, LIMITS);
      await settle(page.mainFrame());
      assert.deepEqual(outcomes, {
        ...REFUSALS,
        'a getter that throws': [...NOT_JSON, 'no url'],
        'a boxed BigInt': [...NOT_JSON, outcomes['a boxed BigInt'][2]],
      });
      assert.deepEqual(backend.requests, []);
    });

    test('sends calls just within the limits as they are', LIMIT, async () => {
      const { page, backend } = await load();
      const outcomes = await page.evaluate(async ({ max_bytes, max_depth }) => {
        const outcome = (call) => call.then(() => 'resolved', (error) => error.message);
        // The first two calls of the document have the one-digit ids 1 and 2.
        const request = { id: 1, command: 'demo:x', arguments: { text: '' } };
        const overhead = JSON.stringify(request).length;
        // 4 + 3 + 2 bytes of UTF-8, and two escapes of 2 bytes each, in 6 code units.
        const mixed = '😀€é\n"';
        const text = (bytes) => mixed.repeat(50_000) + 'x'.repeat(bytes - overhead - 13 * 50_000);
        const nest = (levels, value) => {
          for (let i = 0; i < levels; ++i) value = [value];
          return value;
        };
        const shared = { s: 1 };
        return [
          await outcome(__VANTREL_INVOKE__('demo:x', { text: text(max_bytes) })),
          await outcome(__VANTREL_INVOKE__('demo:x', { text: text(max_bytes + 1) })),
          await outcome(__VANTREL_INVOKE__('demo:x', { a: nest(max_depth - 3, { b: 1 }) })),
          await outcome(
            __VANTREL_INVOKE__('demo:x', {
              twice: [shared, shared],
              gone: undefined,
              when: new Date(0),
            }),
          ),
        ];
      }, LIMITS);
      const refused = 'Command demo:x not allowed by ACL';
      assert.deepEqual(outcomes, [refused, TOO_LARGE[1], refused, refused]);

      const [at_size, at_depth, plain] = backend.requests;
      assert.equal(backend.requests.length, 3);
      assert.equal(at_size.bytes, LIMITS.max_bytes);
      assert.ok(at_size.request.arguments.text.startsWith('😀€é\n"😀'));
      assert.deepEqual(at_depth.request.arguments, { a: nest(LIMITS.max_depth - 3, { b: 1 }) });
      assert.deepEqual(plain.request.arguments, {
        twice: [{ s: 1 }, { s: 1 }],
        when: '1970-01-01T00:00:00.000Z',
      });
    });

    test('settles every call and keeps none pending once settled', LIMIT, async () => {
      const { page, backend } = await load('/calls.html');
      backend.answer = unmatched_answer;
      // Over WebKit, replies that name no call settle their calls too.
      const answered = ['demo:x', OPEN_URL];
      if (platform === 'webkit') answered.push(...Object.keys(UNMATCHED));
      const call_all = (rounds) =>
        page.evaluate(
          async ({ limits, answered, rounds }) => {
            const calls = [
              ...Object.values(refused_calls(limits)),
              ...answered.map((command) => [command, {}]),
            ];
            let settled = 0;
            for (let round = 0; round < rounds; ++round) {
              const made = calls.map(([command, args]) => __VANTREL_INVOKE__(command, args));
              settled += (await Promise.allSettled(made)).length;
            }
            return settled;
          },
          { limits: LIMITS, answered, rounds },
        );

      const calls = Object.keys(REFUSALS).length + answered.length;
      assert.equal(await call_all(1), calls); // the bridge's code paths all taken once
      const before = await count_live_functions(page);
      assert.equal(await call_all(20), 20 * calls);
      const after = await count_live_functions(page);
      assert.equal(backend.requests.length, 21 * answered.length);
      // A table that kept any of the 20 rounds' calls would hold at least 40 more.
      assert.ok(after - before < 20, `${after - before} more functions alive`);
    });

    test('settles a call whose reply names none where replies are bound', LIMIT, async () => {
      const { page, backend } = await load();
      backend.answer = (request) =>
        request.command === 'demo:later' ? { result: 'fine' } : unmatched_answer(request);
      const outcomes = await page.evaluate(async (commands) => {
        const outcome = (call) =>
          Promise.race([
            call.then((value) => `resolved ${value}`, (error) => `rejected ${error.message}`),
            new Promise((resolve) => setTimeout(() => resolve('pending'), 500)),
          ]);
        const calls = commands.map((command) => __VANTREL_INVOKE__(command));
        const settled = await Promise.all(calls.map(outcome));
        const later = await outcome(__VANTREL_INVOKE__('demo:later'));
        return { settled, later, errors, unhandled };
      }, UNMATCHED_BY_PLATFORM[platform]);
      const unreadable = 'rejected The page bridge received a reply it cannot read';
      assert.deepEqual(outcomes, {
        // WebKit binds each reply to its request; WebView2's replies share one
        // event, and one that names no call is dropped, with nothing else.
        settled: {
          webkit: ['rejected anonymous', unreadable, unreadable],
          webview2: ['pending', 'pending'],
        }[platform],
        later: 'resolved fine',
        errors: [],
        unhandled: [],
      });
    });

    test('fails every call with an Error when the platform channel is missing', LIMIT, async () => {
      const bare = await open_context(browser, { platform, scripts: 'no-channel' });
      try {
        await bare.page.goto(site.origin + '/base.html');
        const outcome = await bare.page.evaluate(() =>
          __VANTREL_INVOKE__('demo:x').then(
            () => 'resolved',
            (error) => ({ is_error: error instanceof Error, message: error.message }),
          ),
        );
        assert.deepEqual(outcome, {
          is_error: true,
          message: 'The page bridge is not available in this frame',
        });
      } finally {
        await bare.context.close();
      }
    });

    test('keeps working, link clicks included, after the page replaces globals', LIMIT, async () => {
      const { page, backend } = await load('/hostile.html');
      assert.deepEqual(await page.evaluate(() => window.attempts), {
        assign: false,
        remove: false,
        redefine: false,
      });

      await page.click('#blank');
      await settle(page.mainFrame());
      const outcomes = await page.evaluate(() =>
        Promise.all(
          [
            ['demo:x', { list: [1, 'é 😀'] }],
            ['demo:x', { f: () => 1 }],
            ['demo:x\udfff', {}],
          ].map(([command, args]) =>
            __VANTREL_INVOKE__(command, args).then(
              () => 'resolved',
              (error) => [error.name, error.message],
            ),
          ),
        ),
      );
      const state = await page.evaluate(() => ({ seen, errors, unhandled }));

      assert.deepEqual(
        backend.requests.map(({ request }) => [request.command, request.arguments]),
        [
          [OPEN_URL, { url: 'https://other.example/hostile' }],
          ['demo:x', { list: [1, 'é 😀'] }],
        ],
      );
      assert.deepEqual(outcomes, [
        ['Error', 'Command demo:x not allowed by ACL'],
        cannot_carry('a function'),
        LONE_SURROGATE,
      ]);
      assert.deepEqual(state, {
        seen: [{ type: 'click', prevented: true }],
        errors: [],
        unhandled: [],
      });
    });
  });
}

describe('link-click script', () => {
  // `opens`: the URL the open-URL command must receive (a function of the
  // site), or undefined for clicks the script must leave alone.
  const CASES = [
    { name: '_blank link to another site', click: '#blank', opens: 'https://other.example/a/b?c=d#e' },
    {
      name: 'click on an element inside a _blank link',
      click: '#blank-child span',
      opens: 'https://other.example/child',
    },
    {
      name: "_blank link to the page's own origin, made absolute and serialised",
      click: '#same-origin',
      opens: ({ origin }) => `${origin}/inner%20page.html?x=%C3%BC`,
    },
    {
      name: '_blank mailto link',
      click: '#mailto',
      opens: 'mailto:someone@example.com?subject=Hi%20there',
    },
    {
      name: '_blank link in an open shadow root',
      click: '#in-shadow span',
      opens: 'https://other.example/shadow',
    },
    {
      name: 'Ctrl-click on a link without target',
      click: '#plain',
      modifiers: ['Control'],
      opens: 'https://other.example/plain',
    },
    {
      name: 'Shift-click on a link without target',
      click: '#plain',
      modifiers: ['Shift'],
      opens: 'https://other.example/plain',
    },
    {
      name: 'Ctrl-click on a link naming another window',
      click: '#named',
      modifiers: ['Control'],
      opens: 'https://other.example/named',
    },
    { name: 'Ctrl-click on a tel link', click: '#tel', modifiers: ['Control'], opens: 'tel:+1-555-0100' },
    {
      name: 'link without target under <base target="_blank">',
      page: '/base.html',
      click: '#inherits',
      opens: 'https://base.example/dir/page?q=1',
    },
    {
      name: "click in a cross-origin iframe, by the frame's own script",
      page: '/framed.html',
      frame: '#frame',
      click: '#in-frame',
      opens: 'https://other.example/framed',
    },

    { name: 'plain click on a link without target', click: '#plain' },
    { name: 'link naming another window', click: '#named' },
    { name: 'target _BLANK in other letter case', click: '#upper' },
    {
      name: 'explicit empty target under <base target="_blank">',
      page: '/base.html',
      click: '#explicit-empty',
    },
    { name: 'Alt-click on a _blank link', click: '#blank', modifiers: ['Alt'] },
    { name: 'Meta-click on a _blank link', click: '#blank', modifiers: ['Meta'] },
    { name: 'Ctrl+Alt-click on a link', click: '#plain', modifiers: ['Control', 'Alt'] },
    { name: 'middle button on a _blank link', click: '#blank', button: 'middle' },
    { name: 'click event of a non-primary button', click: '#blank', dispatch: { button: 1 } },
    { name: 'click the page has already prevented', click: '#page-prevented', prevented_by_page: true },
    { name: 'anchor without href', click: '#no-href' },
    { name: '_blank javascript: link', click: '#javascript' },
    { name: '_blank ftp: link', click: '#ftp' },
    { name: 'Ctrl-click outside any link', click: '#not-a-link', modifiers: ['Control'] },
    { name: 'href that does not parse', click: '#unparsable', error: /Invalid URL/ },
  ];

  let session;
  before(async () => {
    session = await open_context(browser);
  });
  after(() => session.context.close());

  for (const row of CASES) {
    const verb = row.opens ? 'opens through the bridge' : 'is left alone';
    test(`${row.name} ${verb}`, LIMIT, async () => {
      const { page } = session;
      const { backend } = site;
      backend.reset();
      await page.goto(site.origin + (row.page ?? '/links.html'));
      const frame = row.frame ? page.frame({ url: /\/frame\.html$/ }) : page.mainFrame();
      const target = (row.frame ? page.frameLocator(row.frame) : page).locator(row.click);

      if (row.dispatch) await target.dispatchEvent('click', row.dispatch);
      else await target.click({ modifiers: row.modifiers, button: row.button });
      await settle(frame);

      const state = await frame.evaluate(() => ({ seen, errors, unhandled }));
      const opens = typeof row.opens === 'function' ? row.opens(site) : row.opens;
      assert.deepEqual(state.seen, [
        {
          type: row.button === 'middle' ? 'auxclick' : 'click',
          prevented: opens !== undefined || row.prevented_by_page === true,
        },
      ]);
      assert.deepEqual(
        backend.requests.map(({ frame_url, request: { command, arguments: args } }) => ({
          frame_url,
          command,
          args,
        })),
        opens === undefined
          ? []
          : [{ frame_url: frame.url(), command: OPEN_URL, args: { url: opens } }],
      );
      if (row.error) {
        assert.equal(state.errors.length, 1);
        assert.match(state.errors[0], row.error);
      } else {
        assert.deepEqual(state.errors, []);
      }
      assert.deepEqual(state.unhandled, []);
    });
  }

  const NO_TRACE = 'a _blank click opens no window, keeps the page and leaves no unhandled rejection';
  test(NO_TRACE, LIMIT, async () => {
    const { context, page } = await open_context(browser);
    const { backend } = site;
    backend.reset();
    try {
      await page.goto(site.origin + '/bare.html');
      const windows = [];
      context.on('page', (opened) => windows.push(opened));
      await page.click('#blank');
      await page.click('#blank', { modifiers: ['Shift'] });
      await settle(page.mainFrame());
      // The browser opens windows in the order of the clicks, so once the
      // control link's window is there, any window of the clicks before it
      // would be too.
      await Promise.all([context.waitForEvent('page'), page.click('#control')]);

      assert.equal(windows.length, 1);
      assert.equal(page.url(), site.origin + '/bare.html');
      assert.equal(backend.requests.length, 2);
      assert.deepEqual(await page.evaluate(() => unhandled), []);
    } finally {
      await context.close();
    }
  });
});
