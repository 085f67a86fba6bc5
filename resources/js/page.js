// Runs at the start of every document in every frame, in our script world. Each document reports
// itself with a token of its own: when it starts, when it has been parsed, when it has loaded and
// when it goes away, with its address and its index path from the top (its index among its
// parent's frames, and so on up; this works across origins). The token is left in our world's
// window for the click hook.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.qelFrame || !handlers.qelClick) return;
  const frameChannel = handlers.qelFrame;
  const random = new Uint32Array(4);
  crypto.getRandomValues(random);
  const doc = Array.from(random, n => n.toString(36)).join('-');
  window.qelDocumentToken = doc;
  const isHtml = document instanceof HTMLDocument || document.contentType === 'application/xhtml+xml';
  const pathOf = () => {
    const path = [];
    for (let w = window; w !== w.parent; w = w.parent) {
      const parent = w.parent;
      let i = 0;
      while (i < parent.length && parent[i] !== w) i++;
      if (i >= parent.length) return null;
      path.unshift(i);
    }
    return path;
  };
  // The indexes of this document's frames in the order of their elements in the document.
  // One pass over the frames, so that a page with many frames stays cheap to report.
  const frameOrder = () => {
    const indexOf = new Map();
    for (let i = 0; i < window.length; i++)
      if (!indexOf.has(window[i])) indexOf.set(window[i], i);
    const order = [];
    for (const element of document.querySelectorAll('iframe, frame, object')) {
      const child = element.contentWindow;
      if (child && indexOf.has(child)) order.push(indexOf.get(child));
    }
    return order;
  };
  const report = state => {
    const path = pathOf();
    if (!path) return;
    const message = {doc, state, path, url: document.URL, html: isHtml};
    if (state !== 'start') message.order = frameOrder();
    frameChannel.postMessage(JSON.stringify(message));
  };
  report('start');
  document.addEventListener('DOMContentLoaded', () => report('interactive'));
  window.addEventListener('load', () => report('complete'));
  // A frame of this document has loaded: its place among the others is known now.
  document.addEventListener('load', event => {
    if (event.target !== document && event.target instanceof HTMLElement &&
        event.target.contentWindow !== undefined)
      report('frames');
  }, true);
  window.addEventListener('pagehide', () => frameChannel.postMessage(JSON.stringify({doc, state: 'gone'})));
})();
