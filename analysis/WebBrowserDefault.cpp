/*
 * Reads a loaded page in two ways. The text readers turn a failure into an empty string, while the
 * frame walk lets errors out to its caller, which can still use the addresses gathered before the
 * failure.
 */
#include "WebBrowserDefault.h"

#include <glib.h>

namespace {

// Runs Read; a failure gives the empty string and is logged with What and Browser's location.
template <class F>
std::string ReadOrEmpty(const TWebBrowser& Browser, const char* What, F&& Read) {
  try {
    return Read();
  } catch (const std::exception& E) {
    g_debug("%s: the document's %s cannot be read: %s", Browser.LocationURL().c_str(), What,
            E.what());
  } catch (...) {
    g_warning("%s: the document's %s cannot be read", Browser.LocationURL().c_str(), What);
  }
  return {};
}

}  // namespace

std::string GetDocumentHtml(TWebBrowser& Browser) {
  return ReadOrEmpty(Browser, "HTML", [&] { return Browser.RootOuterHtml(); });
}

std::string GetLocationUrl(TWebBrowser& Browser) {
  return ReadOrEmpty(Browser, "location", [&] { return Browser.LocationURL(); });
}

std::string GetPageText(TWebBrowser& Browser) {
  return ReadOrEmpty(Browser, "text", [&] {
    // Title and body are read within one guarded call, so a body that fails discards the title as
    // well.
    std::string Text = Browser.Title();
    Text += Browser.BodyInnerText();
    return Text;
  });
}

bool EnumerateFrames(const TDocument* Doc, TFrameCallback Callback, void* Data) {
  if (!Doc) return true;
  if (!Callback(*Doc, Data)) return false;
  for (const TDocument& Frame : Doc->Frames) {
    // By now the callback has already seen the parent and the earlier frames, so their results
    // stand when this throws.
    if (!Frame.IsHtml) throw EBrowserError("a frame's document is not an HTML document");
    if (!EnumerateFrames(&Frame, Callback, Data)) return false;
  }
  return true;
}

bool AddFrameUrl(const TDocument& Doc, void* Data) {
  static_cast<TStringList*>(Data)->Add(Doc.Url);
  return true;
}

void ReadFrameUrls(TWebBrowser& Browser, TStringList& Urls) {
  // The walk takes pointers into this document, so the local must outlive it. The walk's result
  // can be ignored because AddFrameUrl never stops it.
  const std::optional<TDocument> Doc = Browser.Document();
  EnumerateFrames(Doc ? &*Doc : nullptr, AddFrameUrl, &Urls);
  // The page itself is visited first. A page P with frames A (holding A1) and B gives P, A, A1, B,
  // and this leaves A, A1, B. Without a document the list may be empty.
  if (Urls.Count() > 0) Urls.Delete(0);
}
