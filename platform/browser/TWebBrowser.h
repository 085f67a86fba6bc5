// The browser control: a WebKitGTK web view with its document model, as one gtkmm widget.
//
// Document reads run as JavaScript in a script world of our own, so the page's scripts can neither
// change what we read nor talk to our message handlers. User scripts in that world, from the
// resource bundle, report each document of every frame (its address and its place in the frame
// tree) and the clicks in the top document.
#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Failures.h"
#include "FrameTree.h"
#include "Owned.h"

typedef struct _WebKitWebView WebKitWebView;

// The element clicked in the top document.
struct TDocumentClick {
  std::string TagName;                            // as the document model gives it: "A", "IMG"
  std::map<std::string, std::string> Attributes;  // every attribute of the element, by name

  // The attribute's value, empty when the element has none; the name is matched without regard
  // to the case of A to Z.
  std::string GetAttribute(const std::string& Name) const;
};

// Never downloads: a response that it cannot show or that comes as an attachment is dropped, and
// a download that starts all the same is cancelled before it writes anything.
class TWebBrowser : public Gtk::Widget {
 public:
  // Receives the clicks of one document.
  using TClickSink = std::function<void(const TDocumentClick& Click)>;

  TWebBrowser();
  ~TWebBrowser() override;
  TWebBrowser(const TWebBrowser&) = delete;
  TWebBrowser& operator=(const TWebBrowser&) = delete;

  // Starts loading Address and returns; the events report the load. An absolute path is loaded as
  // a file; a text without a scheme as an http address (TSchemeTest::UriScheme). Throws
  // EBrowserError for an empty or malformed address or a scheme other than http, https, file and
  // about:blank.
  void Navigate(const std::string& Address);
  // Starts loading Html (UTF-8) as the content of a new document whose address is BaseUrl. With
  // the base about:blank the browser reads the text in pieces from the main loop, through a
  // one-time address of the program's own that serves it once to this browser only, and that
  // every address this browser gives shows as about:blank; with another base it is handed over
  // whole, on this thread.
  void LoadHtml(const std::string& Html, const std::string& BaseUrl = "about:blank");
  // The same, the text handed to the browser without a copy.
  void LoadHtml(std::string&& Html, const std::string& BaseUrl = "about:blank");

  // The address of the committed top document (the base of its references), following its own
  // changes (fragment, history) but not a load that has not committed yet; empty before the first
  // commit.
  std::string LocationURL() const;
  // 0 nothing loaded yet, 1 loading, 2 content arriving, 3 document parsed, 4 complete.
  int ReadyState() const;

  // Whether there is a top document: false before the first page.
  bool HasDocument() const;
  // The top document with its frame tree; none before the first page. Throws EBrowserError when the
  // top document is not an HTML document.
  std::optional<TDocument> Document() const;

  // Reads of the top document. Each throws EBrowserError when there is no document, when it is not
  // an HTML document, when the read fails and when it runs past the read time limit.
  std::string RootOuterHtml();  // the root element's outerHTML, reached from the body
  std::string Title();
  std::string BodyInnerText();
  std::string BodyOuterHtml();
  int LinkCount();
  std::string LinkHref(int Index);  // the absolute target of links[Index]

  void SetReadTimeout(std::chrono::milliseconds Limit) { FReadTimeout = Limit; }

  // The click sink of the current top document: a new sink replaces the one before, and the sink is
  // dropped when another document becomes the top document. Only clicks made by the user reach it.
  void SetDocumentClickSink(TClickSink Sink);
  bool HasDocumentClickSink() const { return FClickSink != nullptr; }
  // The click being passed to the sink, the document window's current event; null otherwise.
  const TDocumentClick* ActiveClick() const { return FActiveClick; }
  // Hands Click to the current document's sink the way a user's click in it is handed (with
  // ActiveClick set during the call); nothing happens without a sink. Lets tests click without a
  // pointer.
  void DeliverClick(const TDocumentClick& Click);

  // Progress of the load (estimated), as Progress out of ProgressMax.
  std::function<void(int Progress, int ProgressMax)> OnProgressChange;
  // A navigation is about to start, in the top document or a frame; nothing can be cancelled.
  std::function<void(const std::string& Url)> OnBeforeNavigate2;
  // A navigation has been committed: the new document exists (TopLevel false for a frame's).
  std::function<void(const std::string& Url, bool TopLevel)> OnNavigateComplete2;
  // Within OnNavigateComplete2: the commit is the page shown loaded again after its process died,
  // not a new page.
  bool RestoringShownPage() const { return !FRestoring.empty() && FRestoring == FLocation; }
  // The top document has been parsed (ready state 3); its pictures and frames may still load.
  std::function<void(const std::string& Url)> OnDocumentInteractive;
  // A document has finished loading (TopLevel false for a frame's document).
  std::function<void(const std::string& Url, bool TopLevel)> OnDocumentComplete;
  // A link or script of the page asks for a new window (target "_blank", window.open): when set,
  // it gets the address and no window opens; when not set, the request is dropped.
  std::function<void(const std::string& Url)> OnNewWindow;

  // Whether a right click shows a menu. The menu holds only what this browser can do (no new
  // windows, no downloads), under Chinese labels; without one, a right click shows nothing.
  void SetContextMenuShown(bool Shown) { FContextMenuShown = Shown; }
  bool ContextMenuShown() const { return FContextMenuShown; }

  // Runs the bundled script Name (in the resource bundle's js folder) at the start of every top
  // document from the next load on, in our script world, after the browser's own scripts.
  void AddDocumentScript(const std::string& Name);

  WebKitWebView* View() const;

 private:
  struct TCallbacks;
  friend struct TCallbacks;
  struct TWebKit;

  // Call is an expression of the read script's functions.
  std::string ReadText(const std::string& Call);
  void LoadHtmlBytes(TGBytes&& Html, const std::string& BaseUrl);
  void FrameMessage(const std::string& Json);
  void ClickMessage(const std::string& Json);
  void DropClickSink();

  int FReadyState = 0;
  bool FCommitted = false;
  bool FLoadFailed = false;
  std::string FLocation;      // the committed top document's address
  bool FRequested = false;    // a load was asked for and has not started yet
  bool FProvisional = false;  // a load has started and not committed yet
  std::string FOpening;       // the address Navigate asked for, until its document commits
  bool FRestarted = false;    // a new page process was started since that Navigate
  std::string FRestoring;     // the page shown, loading again in a new process, until it commits
  std::chrono::milliseconds FReadTimeout{5000};
  bool FContextMenuShown = true;

  TFrameTree FTree;

  std::shared_ptr<const TClickSink> FClickSink;
  std::string FClickSinkDoc;
  const TDocumentClick* FActiveClick = nullptr;

  // The view and its WebKit objects. Last, so that it goes first: no handler reaches the browser
  // while the rest of it goes.
  std::unique_ptr<TWebKit> FWebKit;
};
