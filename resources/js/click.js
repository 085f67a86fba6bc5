// Runs after the page script at the start of the top document, in our script world: reports the
// user's clicks with the clicked element's tag name and attributes, under the document's token.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.qelFrame || !handlers.qelClick) return;
  if (window !== window.top) return;
  const clickChannel = handlers.qelClick;
  const doc = window.qelDocumentToken;
  if (typeof doc !== 'string') return;
  document.addEventListener('click', event => {
    if (!event.isTrusted || !(event.target instanceof Element)) return;
    const element = event.target, attributes = {};
    for (const attribute of element.attributes) attributes[attribute.name] = element.getAttribute(attribute.name);
    clickChannel.postMessage(JSON.stringify({doc, tag: element.tagName, attributes}));
  });
})();
