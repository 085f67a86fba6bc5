// The report window's own rule for its pages, in our script world: a movie is shown inside a link
// to its file, but a click on the movie does nothing; the save link beside it still saves.
(() => {
  document.addEventListener('click', event => {
    if (event.target instanceof Element && event.target.closest('object, embed')) event.preventDefault();
  }, true);
  document.addEventListener('auxclick', event => {
    if (event.target instanceof Element && event.target.closest('object, embed')) event.preventDefault();
  }, true);
})();
