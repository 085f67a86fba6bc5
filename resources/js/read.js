// The reads of the top document, put in front of every read in our script world. Each throws when
// the document is not an HTML document or lacks what is read.
function qelDocument() {
  if (!(document instanceof HTMLDocument || document.contentType === 'application/xhtml+xml'))
    throw new Error('not an HTML document');
  return document;
}

// The root element's outerHTML, reached from the body.
function qelRootOuterHtml() {
  let e = qelDocument().body;
  if (!e) throw new Error('no body');
  while (e.parentElement) e = e.parentElement;
  return e.outerHTML;
}

function qelTitle() {
  return qelDocument().title;
}

function qelBodyInnerText() {
  return qelDocument().body.innerText;
}

function qelBodyOuterHtml() {
  return qelDocument().body.outerHTML;
}

function qelLinkCount() {
  return qelDocument().links.length;
}

// The absolute target of links[index].
function qelLinkHref(index) {
  const l = qelDocument().links[index];
  if (!l) throw new Error('no such link');
  return l.href;
}
