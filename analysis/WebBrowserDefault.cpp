#include "WebBrowserDefault.h"

std::string GetDocumentHtml(TWebBrowser& Browser) {
  try {
    return Browser.RootOuterHtml();
  } catch (...) {
    return {};
  }
}

std::string GetLocationUrl(TWebBrowser& Browser) {
  try {
    return Browser.LocationURL();
  } catch (...) {
    return {};
  }
}

std::string GetPageText(TWebBrowser& Browser) {
  try {
    std::string Text = Browser.Title();
    Text += Browser.BodyInnerText();
    return Text;
  } catch (...) {
    return {};
  }
}

bool EnumerateFrames(const TDocument* Doc, TFrameCallback Callback, void* Data) {
  if (!Doc) return true;
  if (!Callback(*Doc, Data)) return false;
  for (const TDocument& Frame : Doc->Frames) {
    if (!Frame.IsHtml) throw EBrowserError("a frame's document is not an HTML document");
    if (!EnumerateFrames(&Frame, Callback, Data)) return false;
  }
  return true;
}
