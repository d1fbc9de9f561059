// Runs the shell's page scripts in a real Chromium: one browser for the whole
// run, pages served from 127.0.0.1, and a backend in this process that stands
// in for the native side of the page bridge. Each platform's channel is
// replaced by a stand-in that posts to that backend (stubs/).
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { chromium } from 'playwright-core';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');

const BRIDGE = read('../../shell/page_scripts/bridge.js');
// The link-click script as the build embeds it, with the shell's list of
// schemes in place (the source file lists none); CTest says where it is.
const built_link_click = process.env.VANTREL_LINK_CLICK_SCRIPT;
if (!built_link_click) {
  throw new Error('VANTREL_LINK_CLICK_SCRIPT must name the built link_click.js (ctest sets it)');
}
const LINK_CLICK = readFileSync(built_link_click, 'utf8');

const BACKEND_CHANNEL = read('./stubs/backend_channel.js');

// Per back end: the stand-in for its platform channel, and its transport.
const PLATFORMS = {
  webkit: {
    channel: read('./stubs/webkit_handler.js'),
    transport: read('../../shell/page_scripts/transport_webkit.js'),
  },
  webview2: {
    channel: read('./stubs/webview2_host.js'),
    transport: read('../../shell/page_scripts/transport_webview2.js'),
  },
};
export const PLATFORM_NAMES = Object.keys(PLATFORMS);

// Other host names resolve to nothing, so no click can leave the machine;
// frame.test gives the pages a second origin.
const BROWSER_ARGS = [
  '--no-sandbox',
  '--host-resolver-rules=MAP frame.test 127.0.0.1, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

// What the shell answers under an empty permission set.
export const acl_answer = ({ command }) => ({
  error: command.includes(':')
    ? `Command ${command} not allowed by ACL`
    : `Command ${command} not found`,
});

// The native side of the bridge. Records every request with the URL of the
// frame that sent it and its size in bytes, and answers through
// `answer(request)`, which returns {result} or {error}, possibly as a promise.
// The reply carries the request's id unless the answer gives an `id` of its
// own; an answer {raw: text} is sent as that text alone.
class Backend {
  constructor() {
    this.reset();
  }

  reset() {
    this.requests = [];
    this.answer = acl_answer;
  }

  async handle(frame_url, message) {
    const request = JSON.parse(message);
    this.requests.push({ frame_url, request, bytes: Buffer.byteLength(message) });
    const answer = await this.answer(request);
    return 'raw' in answer ? answer.raw : JSON.stringify({ id: request.id, ...answer });
  }
}

const read_body = async (request) => {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
};

// Serves `pages` (path -> function of the site's origins returning HTML) and
// the backend's endpoint. The site's one backend serves every context; tests
// run one at a time and reset it.
export async function start_site(pages) {
  const backend = new Backend();
  const server = http.createServer(async (request, response) => {
    const path = new URL(request.url, 'http://x').pathname;
    if (path === '/__bridge' && request.method === 'POST') {
      const frame_url = request.headers['x-frame-url'];
      const reply = await backend.handle(frame_url, await read_body(request));
      response.writeHead(200, { 'content-type': 'application/json' }).end(reply);
      return;
    }
    const page = pages[path];
    if (page === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(page(site));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const site = {
    origin: `http://127.0.0.1:${port}`,
    frame_origin: `http://frame.test:${port}`,
    backend,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
  return site;
}

export const launch_browser = () =>
  chromium.launch({ executablePath: '/usr/bin/chromium', args: BROWSER_ARGS });

// A browser context whose every frame gets, at document start, the platform
// channel stand-in and then the shell's scripts as the back end adds them:
// transport, bridge, link-click script. `scripts` narrows that down:
//   'all'        everything (the default)
//   'no-channel' the shell's scripts without the platform channel
//   'channel'    only the platform channel stand-in
export async function open_context(browser, { platform = 'webkit', scripts = 'all' } = {}) {
  const { channel, transport } = PLATFORMS[platform];
  const parts = {
    all: [BACKEND_CHANNEL, channel, transport, BRIDGE, LINK_CLICK],
    'no-channel': [transport, BRIDGE, LINK_CLICK],
    channel: [BACKEND_CHANNEL, channel],
  }[scripts];
  const context = await browser.newContext();
  await context.addInitScript({ content: parts.join('\n') });
  const page = await context.newPage();
  return { context, page };
}

// Waits until every bridge call the frame has made so far has been answered
// and the answer handled in the page, including any unhandled-rejection
// report that would follow.
export async function settle(frame) {
  await frame.evaluate(async () => {
    await globalThis.__testChannel?.idle();
    await new Promise((resolve) => setTimeout(resolve, 20));
  });
}

// How many functions of the page's main world are alive, after a full garbage
// collection (Runtime.queryObjects collects first). Every call pending in the
// bridge holds two of its own, so the count shows whether the bridge's table
// of pending calls grows.
export async function count_live_functions(page) {
  const session = await page.context().newCDPSession(page);
  try {
    const { result: prototype } = await session.send('Runtime.evaluate', {
      expression: 'Function.prototype',
    });
    const { objects } = await session.send('Runtime.queryObjects', {
      prototypeObjectId: prototype.objectId,
    });
    const { result } = await session.send('Runtime.callFunctionOn', {
      objectId: objects.objectId,
      functionDeclaration: 'function () { return this.length; }',
      returnByValue: true,
    });
    return result.value;
  } finally {
    await session.detach();
  }
}
