// Evaluated by the web process extension in the page's own script world of every frame, before
// any script of the frame runs. Puts a guard in front of the Notification constructor: while the
// page may show notifications, each new one first asks `admit()`, the page's allowance
// (notification_limits.hpp), and one it refuses is never made. The page gets an object in its
// place that reads like the notification it asked for (its title, options, event handlers) and
// fires the error event, as a browser does for a notification it cannot show; it never shows,
// clicks or closes.
//
// What the page holds is the guard, never WebKit's constructor: Notification, and
// Notification.prototype.constructor. Frames get guards of their own, drawing on the same
// allowance. Where no script of the page's world runs, there is no guard: a frame sandboxed
// without scripts (whose constructor its parent may call) and a dedicated worker make
// notifications past it, and the program's own count of the page's minute (DesktopNotifications)
// closes those beyond it.
(admit) => {
  'use strict';
  const Native = globalThis.Notification;
  if (typeof Native !== 'function') {
    return;
  }
  // Everything the guard uses is taken now, before the page's scripts can replace it.
  const { apply, construct, ownKeys } = Reflect;
  const { defineProperty, getOwnPropertyDescriptor, getPrototypeOf, setPrototypeOf } = Object;
  const EventTargetCtor = EventTarget;
  const EventCtor = Event;
  const URLCtor = URL;
  const StringCtor = String;
  const { addEventListener, dispatchEvent } = EventTarget.prototype;
  const queue = setTimeout;
  const call = (fn, self, ...args) => apply(fn, self, args);
  const base = () => {
    try {
      return document.baseURI;
    } catch {
      return undefined;
    }
  };

  const field = (target, name, value) =>
    defineProperty(target, name, { value, enumerable: true, configurable: true });

  // The notification refused: an event target of the Notification prototype, with the values that
  // WebKit's notification would read back, and the error event in a task of its own.
  const refused = (newTarget, title, options) => {
    const target = construct(EventTargetCtor, [], newTarget);
    const given = options == null ? {} : options;
    let icon = '';
    if (given.icon !== undefined) {
      try {
        icon = new URLCtor(StringCtor(given.icon), base()).href;
      } catch {
        icon = '';
      }
    }
    field(target, 'title', StringCtor(title));
    field(target, 'dir', given.dir === 'ltr' || given.dir === 'rtl' ? given.dir : 'auto');
    field(target, 'lang', given.lang === undefined ? '' : StringCtor(given.lang));
    field(target, 'body', given.body === undefined ? '' : StringCtor(given.body));
    field(target, 'tag', given.tag === undefined ? '' : StringCtor(given.tag));
    field(target, 'icon', icon);
    field(target, 'silent', given.silent == null ? null : !!given.silent);
    field(target, 'data', given.data === undefined ? null : given.data);
    field(target, 'close', () => {});
    field(target, 'show', () => {});
    const handlers = {};
    for (const [attribute, event] of [['onclick', 'click'], ['onerror', 'error'],
                                      ['onclose', 'close'], ['onshow', 'show'],
                                      ['ondisplay', 'show']]) {
      defineProperty(target, attribute, {
        get: () => handlers[event] || null,
        set: (handler) => {
          const first = !(event in handlers);
          handlers[event] = typeof handler === 'function' ? handler : null;
          if (first) {
            call(addEventListener, target, event, (fired) => {
              const current = handlers[event];
              if (current) call(current, target, fired);
            });
          }
        },
        enumerable: true,
        configurable: true,
      });
    }
    queue(() => call(dispatchEvent, target, new EventCtor('error')), 0);
    return target;
  };

  const Notification = function Notification(title, options) {
    if (new.target === undefined || arguments.length === 0 || Native.permission !== 'granted'
        || admit()) {
      // WebKit's own answer: its errors for a call without `new` or without a title, its error
      // event without permission, and the notification itself when the page may show one.
      return new.target === undefined ? apply(Native, this, arguments)
                                      : construct(Native, arguments, new.target);
    }
    return refused(new.target, title, options);
  };
  // WebKit's static members, read through to WebKit: a descriptor of `permission` holds the value
  // it had when it was taken.
  for (const key of ownKeys(Native)) {
    if (key === 'prototype' || key === 'length' || key === 'name') continue;
    const descriptor = getOwnPropertyDescriptor(Native, key);
    defineProperty(Notification, key, typeof descriptor.value === 'function' ? descriptor : {
      get: () => Native[key], enumerable: descriptor.enumerable, configurable: true,
    });
  }
  defineProperty(Notification, 'prototype', { value: Native.prototype });
  setPrototypeOf(Notification, getPrototypeOf(Native));
  defineProperty(Native.prototype, 'constructor', {
    value: Notification, writable: true, configurable: true,
  });
  defineProperty(globalThis, 'Notification', {
    value: Notification, writable: true, configurable: true,
  });
}
