// Link-click script of the `opener` extension.
//
// Added at document start to every frame, after the page bridge (bridge.js).
// A primary-button click on a link that a default handler of the system takes
// (its scheme is one of EXTERNAL_SCHEMES below) and that asks for a new window
// (target "_blank", also through <base target>) or is made with Ctrl or Shift
// held is cancelled and handed to the extension's open-URL command instead.
// The answer to that call is not awaited and is ignored.
(() => {
  'use strict';

  // Taken now rather than looked up at click time, so that a page replacing
  // these globals later cannot redirect or break the script. DOM methods of
  // the event and the anchor are used as the page leaves them.
  const invoke = globalThis.__VANTREL_INVOKE__;
  const URLCtor = URL;
  const { apply } = Reflect;
  const then = Promise.prototype.then;
  const addListener = globalThis.addEventListener.bind(globalThis);

  if (typeof invoke !== 'function') {
    throw new Error('The link-click script needs the page bridge');
  }

  const OPEN_URL_COMMAND = 'opener:open_url';
  const ignore = () => {};

  // The schemes that a default handler of the system takes, from the shell's one
  // list (shell/opener/CMakeLists.txt): the build fills it in when it embeds the
  // script, and the source file holds only the marker.
  const EXTERNAL_SCHEMES = [/* @EXTERNAL_SCHEMES@ */];

  // A plain loop: a page may replace the array methods later.
  const is_openable_protocol = (protocol) => {
    for (let i = 0; i < EXTERNAL_SCHEMES.length; ++i) {
      if (protocol === EXTERNAL_SCHEMES[i] + ':') return true;
    }
    return false;
  };

  // The first node of the composed path, innermost first, that is an anchor.
  // The path reaches into open shadow roots and ends with the document and the
  // window, which have no element name.
  const find_anchor = (event) => {
    const path = event.composedPath();
    for (let i = 0; i < path.length; ++i) {
      const name = path[i].nodeName;
      if (typeof name === 'string' && name.toUpperCase() === 'A') return path[i];
    }
    return null;
  };

  // The anchor's own target attribute, even when empty; otherwise that of the
  // first <base> of its document that has one (HTML "get an element's target").
  const link_target = (anchor) => {
    if (anchor.hasAttribute('target')) return anchor.getAttribute('target');
    const base = anchor.ownerDocument.querySelector('base[target]');
    return base === null ? null : base.getAttribute('target');
  };

  const on_click = (event) => {
    // 1. Leave alone what the page has handled and clicks that are no plain
    //    primary click.
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    // 2. The clicked link, if any.
    const anchor = find_anchor(event);
    if (anchor === null) return;

    // 3. Where the link asks to be opened.
    const target = link_target(anchor);

    // 4. Only links with an address that ask for a new window, or are clicked
    //    with Ctrl or Shift.
    const href = anchor.href;
    if (!href) return;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;

    // 5. `href` is already absolute. If it still does not parse, the exception
    //    ends the listener and the click goes ahead untouched.
    const url = new URLCtor(href);

    // 6. Only schemes that a default handler of the system takes.
    if (!is_openable_protocol(url.protocol)) return;

    // 7. Cancel the click first, so that it stays without effect whatever the
    //    command answers.
    event.preventDefault();
    apply(then, invoke(OPEN_URL_COMMAND, { url: url.href }), [undefined, ignore]);
  };

  addListener('click', on_click);
})();
