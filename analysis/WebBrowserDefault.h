// Readers of the page loaded in a browser control.
#pragma once

#include <string>

#include "TStringList.h"
#include "TWebBrowser.h"

// Called for each document of a frame walk; false stops the whole walk.
using TFrameCallback = bool (*)(const TDocument& Doc, void* Data);

// The whole HTML of the document as its model writes out the root element; empty when there is no
// document or anything fails (logged, as every failed read of these three).
std::string GetDocumentHtml(TWebBrowser& Browser);
// The browser's LocationURL; empty when it cannot be read.
std::string GetLocationUrl(TWebBrowser& Browser);
// The document's title followed at once by its body's text; empty when either cannot be read.
std::string GetPageText(TWebBrowser& Browser);

// Calls Callback for Doc and then, depth first, for each of its frames' documents in document
// order, handing it Data. A missing document (Doc null) is passed over. Returns false when a
// callback stopped the walk. Throws EBrowserError for a frame whose document is not an HTML
// document; errors of the callback pass on as well.
bool EnumerateFrames(const TDocument* Doc, TFrameCallback Callback, void* Data);

// Appends Doc's address to the TStringList that Data points to; always true.
bool AddFrameUrl(const TDocument& Doc, void* Data);
// Appends the addresses of every frame document of Browser's page to Urls, at any depth, in walk
// order, without the page's own address. Errors pass on, leaving in Urls what was added so far
// (the page's own address first).
void ReadFrameUrls(TWebBrowser& Browser, TStringList& Urls);
