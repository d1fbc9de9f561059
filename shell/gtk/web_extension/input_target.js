// Evaluated by the web process extension in its own script world of a frame, where the page can
// neither replace nor observe what is used here. It evaluates to the questions the extension puts
// to each frame when the program asks where an input goes (input_target.hpp).
(() => {
  'use strict';
  const DOCUMENT = 'document';
  const UNKNOWN = 'unknown';
  // Near an edge of a frame's box, rounding may have put a point on the wrong side of it.
  const EDGE = 1;

  const frame_owner = (element) => element instanceof HTMLIFrameElement ||
      element instanceof HTMLFrameElement || element instanceof HTMLObjectElement ||
      element instanceof HTMLEmbedElement;

  // The index of the frame `element` holds among this window's frames, or -1 (an embed, whose
  // frame no script can reach).
  const index_of = (element) => {
    const child = element.contentWindow;
    if (!child)
      return -1;
    for (let i = 0; i < self.length; ++i) {
      if (self[i] === child)
        return i;
    }
    return -1;
  };

  // Whether `element` and everything around it is laid out untransformed, so that its box maps a
  // point into its frame by an offset alone.
  const untransformed = (element) => {
    for (let e = element; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.transform !== 'none' || (style.scale && style.scale !== 'none') ||
          (style.rotate && style.rotate !== 'none') ||
          (style.zoom && style.zoom !== '1' && style.zoom !== 'normal')) {
        return false;
      }
    }
    return true;
  };

  return {
    // Where input goes in this frame: a pointer at (x, y) of its viewport, or a key (x is NaN),
    // which goes where the keyboard focus is. "document" for this frame's own document,
    // "frame <index> <x> <y>" for the frame of that index, at that point of its viewport, or
    // "unknown".
    target(x, y) {
      if (Number.isNaN(x)) {
        const focused = document.activeElement;
        if (!focused || !frame_owner(focused))
          return DOCUMENT;
        const index = index_of(focused);
        return index < 0 ? UNKNOWN : `frame ${index} NaN NaN`;
      }
      const element = document.elementFromPoint(x, y);
      if (!element || !frame_owner(element))
        return DOCUMENT;
      const index = index_of(element);
      if (index < 0 || !untransformed(element))
        return UNKNOWN;
      const box = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const padding = (side) => parseFloat(style[`padding${side}`]) || 0;
      const inner_x = x - (box.left + element.clientLeft + padding('Left'));
      const inner_y = y - (box.top + element.clientTop + padding('Top'));
      const width = element.clientWidth - padding('Left') - padding('Right');
      const height = element.clientHeight - padding('Top') - padding('Bottom');
      if (inner_x < -EDGE || inner_y < -EDGE || inner_x > width + EDGE || inner_y > height + EDGE) {
        return DOCUMENT;  // on the element's border or padding, which are this document's
      }
      if (inner_x < EDGE || inner_y < EDGE || inner_x > width - EDGE || inner_y > height - EDGE) {
        return UNKNOWN;
      }
      return `frame ${index} ${inner_x} ${inner_y}`;
    },
    // This frame's place in the page: the index of its window among its parent's frames, for each
    // step down from the top, as "i j ..." ("" for the main frame); "unknown" when it is no longer
    // in the page.
    path() {
      const indexes = [];
      for (let w = self; w !== top;) {
        const parent_window = w.parent;
        if (!parent_window || parent_window === w)
          return UNKNOWN;
        let i = 0;
        while (i < parent_window.length && parent_window[i] !== w)
          ++i;
        if (i === parent_window.length)
          return UNKNOWN;
        indexes.unshift(i);
        w = parent_window;
      }
      return indexes.join(' ');
    },
    origin() { return self.origin; },
  };
})()
