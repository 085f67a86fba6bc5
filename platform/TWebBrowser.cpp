#include "TWebBrowser.h"

#include <gtkmm/binlayout.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "Guard.h"
#include "MainLoop.h"

namespace {

// Our script world and its two message channels.
constexpr const char* kWorld = "QELZarnik";
constexpr const char* kFrameChannel = "qelFrame";
constexpr const char* kClickChannel = "qelClick";

// Runs at the start of every document in every frame, in our world. Each document reports itself
// with a token of its own: when it starts, when it has been parsed, when it has loaded and when it
// goes away, with its address and its index path from the top (its index among its parent's
// frames, and so on up; this works across origins). The top document also reports the user's
// clicks with the clicked element's tag name and attributes.
constexpr const char* kUserScript = R"JS(
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.qelFrame || !handlers.qelClick) return;
  const frameChannel = handlers.qelFrame, clickChannel = handlers.qelClick;
  const random = new Uint32Array(4);
  crypto.getRandomValues(random);
  const doc = Array.from(random, n => n.toString(36)).join('-');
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
  if (window === window.top) {
    document.addEventListener('click', event => {
      if (!event.isTrusted || !(event.target instanceof Element)) return;
      const element = event.target, attributes = {};
      for (const attribute of element.attributes) attributes[attribute.name] = element.getAttribute(attribute.name);
      clickChannel.postMessage(JSON.stringify({doc, tag: element.tagName, attributes}));
    });
  }
})();
)JS";

// Put in front of every read: the top document, when it is an HTML document.
constexpr const char* kReadPrelude = R"JS(
const qelDocument = () => {
  if (!(document instanceof HTMLDocument || document.contentType === 'application/xhtml+xml'))
    throw new Error('not an HTML document');
  return document;
};
)JS";

std::string LowerAZ(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

bool HasPrefix(const std::vector<int>& Path, const std::vector<int>& Prefix) {
  return Path.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Path.begin());
}

// Calls an event handler through a copy, so that the handler may replace itself.
template <class TFn, class... TArgs>
void Fire(const TFn& Handler, TArgs&&... Args) {
  if (!Handler) return;
  TFn Copy = Handler;
  Copy(std::forward<TArgs>(Args)...);
}

// The state of one script evaluation, shared by the waiting read and the completion callback: the
// callback may come after the read has given up.
struct TEvaluation {
  bool Done = false;
  bool Ok = false;
  std::string Value;
  std::string Error;
  GCancellable* Cancellable = g_cancellable_new();
  ~TEvaluation() { g_object_unref(Cancellable); }
};

std::string JscText(JSCValue* Value) {
  char* Text = jsc_value_to_string(Value);
  std::string Result = Text ? Text : "";
  g_free(Text);
  return Result;
}

bool IsRefusedAddress(const std::string& Address) {
  if (Address == "about:blank") return false;
  GError* Error = nullptr;
  GUri* Uri =
      g_uri_parse(Address.c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED), &Error);
  if (!Uri) {
    g_clear_error(&Error);
    return true;
  }
  const std::string Scheme = LowerAZ(g_uri_get_scheme(Uri));
  const char* Host = g_uri_get_host(Uri);
  bool Refused;
  if (Scheme == "http" || Scheme == "https")
    Refused = !Host || !*Host;
  else
    Refused = Scheme != "file";
  g_uri_unref(Uri);
  return Refused;
}

// Whether the response carries "Content-Disposition: attachment" (its type before any ";", blanks
// around it removed, in any case).
bool IsAttachment(WebKitURIResponse* Response) {
  SoupMessageHeaders* Headers = Response ? webkit_uri_response_get_http_headers(Response) : nullptr;
  const char* Value =
      Headers ? soup_message_headers_get_one(Headers, "Content-Disposition") : nullptr;
  if (!Value) return false;
  std::string Type(Value);
  Type = Type.substr(0, Type.find(';'));
  const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  while (!Type.empty() && Blank(Type.back())) Type.pop_back();
  size_t Start = 0;
  while (Start < Type.size() && Blank(Type[Start])) ++Start;
  return LowerAZ(Type.substr(Start)) == "attachment";
}

}  // namespace

std::string AddressWithScheme(const std::string& Address) {
  if (Address.empty() || Address[0] == '/') return Address;
  const char* Scheme = g_uri_peek_scheme(Address.c_str());
  if (!Scheme) return "http://" + Address;
  // "host:port" looks like a scheme followed by a port: that is a host.
  const std::string Rest = Address.substr(std::strlen(Scheme) + 1);
  size_t Digits = 0;
  while (Digits < Rest.size() && Rest[Digits] >= '0' && Rest[Digits] <= '9') ++Digits;
  const bool Port =
      Digits > 0 && (Digits == Rest.size() || std::strchr("/?#", Rest[Digits]) != nullptr);
  return Port ? "http://" + Address : Address;
}

std::string TDocumentClick::GetAttribute(const std::string& Name) const {
  const auto Found = Attributes.find(Name);
  if (Found != Attributes.end()) return Found->second;
  const std::string Lower = LowerAZ(Name);
  for (const auto& [Key, Value] : Attributes)
    if (LowerAZ(Key) == Lower) return Value;
  return {};
}

// The C callbacks: captureless, each receiving the browser as its user data.
struct TWebBrowser::TCallbacks {
  static void LoadChanged(WebKitWebView* View, WebKitLoadEvent Event, gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      const char* Uri = webkit_web_view_get_uri(View);
      const std::string Url = Uri ? Uri : "";
      switch (Event) {
        case WEBKIT_LOAD_STARTED:
          Self->FLoadFailed = false;
          Self->FReadyState = 1;
          Self->FRequested = false;
          Self->FProvisional = true;
          break;
        case WEBKIT_LOAD_REDIRECTED:
          break;
        case WEBKIT_LOAD_COMMITTED:
          Self->FOpening.clear();
          Self->FCommitted = true;
          Self->FProvisional = false;
          Self->FLocation = Url;
          Self->FReadyState = std::max(Self->FReadyState, 2);
          Fire(Self->OnNavigateComplete2, Url, true);
          break;
        case WEBKIT_LOAD_FINISHED:
          Self->FOpening.clear();
          Self->FProvisional = false;
          // A failed load brings no new document: the one shown before, if any, stays complete.
          // (A failure that WebKit shows as an error page loads that page next.)
          if (Self->FLoadFailed) {
            Self->FReadyState = Self->HasDocument() ? 4 : 0;
            break;
          }
          Self->FReadyState = 4;
          Fire(Self->OnDocumentComplete, Url, true);
          break;
      }
    });
  }

  // The page's process died (a crash, out of memory, or ended by WebProcessUnresponsive): its
  // documents are gone. The address that was being opened, or else the page shown, loads again
  // in a new process, once per address the program asked for, so a page that kills its process
  // every time does not loop.
  static void WebProcessTerminated(WebKitWebView* View, WebKitWebProcessTerminationReason,
                                   gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      Self->FFrames.clear();
      Self->DropTopDocument();
      Self->FCommitted = false;
      Self->FReadyState = 0;
      if (Self->FRestarted) return;
      Self->FRestarted = true;
      const char* Shown = webkit_web_view_get_uri(View);
      const std::string Again = !Self->FOpening.empty() ? Self->FOpening : Shown ? Shown : "";
      if (Again.empty()) return;
      Self->FReadyState = 1;
      Self->FRequested = true;
      webkit_web_view_load_uri(View, Again.c_str());
    });
  }

  // A process that stops answering while the program opens another address would hold that
  // address back for as long as it hangs: it is ended, and the address opens in a new one.
  static void WebProcessUnresponsive(WebKitWebView* View, GParamSpec*, gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      if (webkit_web_view_get_is_web_process_responsive(View)) return;
      if (Self->FOpening.empty() || Self->FRestarted) return;
      webkit_web_view_terminate_web_process(View);
    });
  }

  // The view's address follows a load as soon as it is asked for (and its redirects before the
  // commit), and the document's own changes (a fragment, history.pushState or replaceState). While
  // no load is asked for or under way it is the committed document's address: taken then only.
  static void UriChanged(WebKitWebView* View, GParamSpec*, gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      if (Self->FRequested || Self->FProvisional || Self->FLocation.empty()) return;
      const char* Uri = webkit_web_view_get_uri(View);
      if (Uri && *Uri) Self->FLocation = Uri;
    });
  }

  // A load asked for that never starts (an address within the page shown) ends here.
  static void LoadingChanged(WebKitWebView* View, GParamSpec* Spec, gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      if (webkit_web_view_is_loading(View) || Self->FProvisional) return;
      Self->FRequested = false;
      UriChanged(View, Spec, Data);
    });
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer Data) {
    static_cast<TWebBrowser*>(Data)->FLoadFailed = true;
    return FALSE;
  }

  static void ProgressChanged(WebKitWebView* View, GParamSpec*, gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      const double Progress = webkit_web_view_get_estimated_load_progress(View);
      Fire(Self->OnProgressChange, static_cast<int>(std::lround(Progress * 100)), 100);
    });
  }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* Decision,
                               WebKitPolicyDecisionType Type, gpointer Data) {
    if (Type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return NewWindow(WEBKIT_NAVIGATION_POLICY_DECISION(Decision), Data);
    if (Type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return Response(WEBKIT_RESPONSE_POLICY_DECISION(Decision));
    if (Type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      WebKitNavigationAction* Action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(Decision));
      WebKitURIRequest* Request = webkit_navigation_action_get_request(Action);
      const char* Uri = Request ? webkit_uri_request_get_uri(Request) : nullptr;
      Fire(Self->OnBeforeNavigate2, std::string(Uri ? Uri : ""));
    });
    return FALSE;
  }

  // No WebKit window is ever made: the address goes to the handler, or nowhere.
  static gboolean NewWindow(WebKitNavigationPolicyDecision* Decision, gpointer Data) {
    auto* Self = static_cast<TWebBrowser*>(Data);
    if (!Self->OnNewWindow) return FALSE;
    std::string Url;
    Guarded([&] {
      WebKitNavigationAction* Action =
          webkit_navigation_policy_decision_get_navigation_action(Decision);
      WebKitURIRequest* Request = webkit_navigation_action_get_request(Action);
      const char* Uri = Request ? webkit_uri_request_get_uri(Request) : nullptr;
      Url = Uri ? Uri : "";
    });
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(Decision));
    Guarded([&] { Fire(Self->OnNewWindow, Url); });
    return TRUE;
  }

  // The browser never downloads: a response it cannot show, or one sent as an attachment, is
  // dropped, in the top document and in frames alike.
  static gboolean Response(WebKitResponsePolicyDecision* Decision) {
    bool Refuse = true;
    Guarded([&] {
      Refuse = !webkit_response_policy_decision_is_mime_type_supported(Decision) ||
               IsAttachment(webkit_response_policy_decision_get_response(Decision));
    });
    if (!Refuse) return FALSE;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(Decision));
    return TRUE;
  }

  // A download that starts all the same (a link's download attribute, a script) is cancelled
  // before it has a file. The session is shared: the first browser to see it cancels it.
  static void DownloadStarted(WebKitNetworkSession*, WebKitDownload* Download, gpointer) {
    if (g_object_get_data(G_OBJECT(Download), "qel-refused")) return;
    g_object_set_data(G_OBJECT(Download), "qel-refused", GINT_TO_POINTER(1));
    g_signal_connect(Download, "decide-destination", G_CALLBACK(RefuseDestination), nullptr);
    webkit_download_cancel(Download);
  }

  static gboolean RefuseDestination(WebKitDownload* Download, gchar*, gpointer) {
    webkit_download_cancel(Download);
    return TRUE;
  }

  static void FrameMessage(WebKitUserContentManager*, JSCValue* Value, gpointer Data) {
    Guarded([&] { static_cast<TWebBrowser*>(Data)->FrameMessage(JscText(Value)); });
  }

  static void ClickMessage(WebKitUserContentManager*, JSCValue* Value, gpointer Data) {
    Guarded([&] { static_cast<TWebBrowser*>(Data)->ClickMessage(JscText(Value)); });
  }

  static void Evaluated(GObject* Source, GAsyncResult* Result, gpointer Data) {
    std::unique_ptr<std::shared_ptr<TEvaluation>> Holder(
        static_cast<std::shared_ptr<TEvaluation>*>(Data));
    TEvaluation& State = **Holder;
    GError* Error = nullptr;
    JSCValue* Value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(Source), Result, &Error);
    Guarded([&] {
      if (Value) {
        State.Value = JscText(Value);
        State.Ok = true;
      } else {
        State.Error = Error ? Error->message : "script failed";
      }
    });
    State.Done = true;
    if (Value) g_object_unref(Value);
    g_clear_error(&Error);
  }
};

TWebBrowser::TWebBrowser() {
  set_layout_manager(Gtk::BinLayout::create());

  FContent = webkit_user_content_manager_new();
  FScript = webkit_user_script_new_for_world(kUserScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(FContent, FScript);
  webkit_user_content_manager_register_script_message_handler(FContent, kFrameChannel, kWorld);
  webkit_user_content_manager_register_script_message_handler(FContent, kClickChannel, kWorld);
  g_signal_connect(FContent, "script-message-received::qelFrame",
                   G_CALLBACK(TCallbacks::FrameMessage), this);
  g_signal_connect(FContent, "script-message-received::qelClick",
                   G_CALLBACK(TCallbacks::ClickMessage), this);

  FView = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", FContent, nullptr)));
  g_signal_connect(FView, "load-changed", G_CALLBACK(TCallbacks::LoadChanged), this);
  g_signal_connect(FView, "load-failed", G_CALLBACK(TCallbacks::LoadFailed), this);
  g_signal_connect(FView, "notify::uri", G_CALLBACK(TCallbacks::UriChanged), this);
  g_signal_connect(FView, "notify::is-loading", G_CALLBACK(TCallbacks::LoadingChanged), this);
  g_signal_connect(FView, "notify::estimated-load-progress",
                   G_CALLBACK(TCallbacks::ProgressChanged), this);
  g_signal_connect(FView, "decide-policy", G_CALLBACK(TCallbacks::DecidePolicy), this);
  g_signal_connect(FView, "web-process-terminated", G_CALLBACK(TCallbacks::WebProcessTerminated),
                   this);
  g_signal_connect(FView, "notify::is-web-process-responsive",
                   G_CALLBACK(TCallbacks::WebProcessUnresponsive), this);

  FSession = webkit_web_view_get_network_session(FView);
  if (FSession) {
    g_object_ref(FSession);
    g_signal_connect(FSession, "download-started", G_CALLBACK(TCallbacks::DownloadStarted), this);
  }

  gtk_widget_set_hexpand(GTK_WIDGET(FView), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(FView), TRUE);
  gtk_widget_set_parent(GTK_WIDGET(FView), gobj());
}

TWebBrowser::~TWebBrowser() {
  g_signal_handlers_disconnect_by_data(FView, this);
  g_signal_handlers_disconnect_by_data(FContent, this);
  if (FSession) {
    g_signal_handlers_disconnect_by_data(FSession, this);
    g_object_unref(FSession);
  }
  webkit_user_content_manager_unregister_script_message_handler(FContent, kFrameChannel, kWorld);
  webkit_user_content_manager_unregister_script_message_handler(FContent, kClickChannel, kWorld);
  gtk_widget_unparent(GTK_WIDGET(FView));
  g_object_unref(FView);
  webkit_user_script_unref(FScript);
  g_object_unref(FContent);
}

void TWebBrowser::Navigate(const std::string& Address) {
  std::string Uri = AddressWithScheme(Address);
  if (!Address.empty() && Address[0] == '/') {
    GError* Error = nullptr;
    char* FileUri = g_filename_to_uri(Address.c_str(), nullptr, &Error);
    if (!FileUri) {
      const std::string Message = Error ? Error->message : "bad path";
      g_clear_error(&Error);
      throw EBrowserError("refused address: " + Message);
    }
    Uri = FileUri;
    g_free(FileUri);
  }
  if (IsRefusedAddress(Uri)) throw EBrowserError("refused address: " + Address);
  FReadyState = 1;
  FOpening = Uri;
  FRestarted = false;
  FRequested = true;
  webkit_web_view_load_uri(FView, Uri.c_str());
  // Already not answering: the new address would wait on it.
  if (!webkit_web_view_get_is_web_process_responsive(FView))
    webkit_web_view_terminate_web_process(FView);
}

void TWebBrowser::LoadHtml(const std::string& Html, const std::string& BaseUrl) {
  GBytes* Bytes = g_bytes_new(Html.data(), Html.size());
  FReadyState = 1;
  FRequested = true;
  webkit_web_view_load_bytes(FView, Bytes, "text/html", "UTF-8", BaseUrl.c_str());
  g_bytes_unref(Bytes);
}

std::string TWebBrowser::LocationURL() const {
  return FLocation;
}

int TWebBrowser::ReadyState() const {
  return FReadyState;
}

bool TWebBrowser::HasDocument() const {
  return FCommitted || !FTopDoc.empty();
}

std::optional<TDocument> TWebBrowser::Document() const {
  for (const TFrameRecord& Record : FFrames) {
    if (Record.Doc != FTopDoc) continue;
    if (!Record.IsHtml) throw EBrowserError("not an HTML document");
    return BuildDocument(Record);
  }
  return std::nullopt;
}

TDocument TWebBrowser::BuildDocument(const TFrameRecord& Record) const {
  TDocument Result{Record.Url, Record.IsHtml, {}};
  std::vector<const TFrameRecord*> Children;
  for (const TFrameRecord& Child : FFrames)
    if (Child.Path.size() == Record.Path.size() + 1 && HasPrefix(Child.Path, Record.Path))
      Children.push_back(&Child);
  // Frames in the order of their elements; any the document has not placed yet come after them.
  const auto Rank = [&](const TFrameRecord* Child) {
    const int Index = Child->Path.back();
    const auto Found = std::find(Record.Order.begin(), Record.Order.end(), Index);
    return Found != Record.Order.end()
               ? std::make_pair(0, static_cast<int>(Found - Record.Order.begin()))
               : std::make_pair(1, Index);
  };
  std::stable_sort(Children.begin(), Children.end(),
                   [&](const TFrameRecord* A, const TFrameRecord* B) { return Rank(A) < Rank(B); });
  for (const TFrameRecord* Child : Children) Result.Frames.push_back(BuildDocument(*Child));
  return Result;
}

void TWebBrowser::FrameMessage(const std::string& Json) {
  const nlohmann::json Message = nlohmann::json::parse(Json);
  const std::string Doc = Message.at("doc").get<std::string>();
  const std::string State = Message.at("state").get<std::string>();
  auto Found = std::find_if(FFrames.begin(), FFrames.end(),
                            [&](const TFrameRecord& R) { return R.Doc == Doc; });

  if (State == "gone") {
    if (Found == FFrames.end()) return;
    const std::vector<int> Path = Found->Path;
    std::erase_if(FFrames, [&](const TFrameRecord& R) { return HasPrefix(R.Path, Path); });
    if (Doc == FTopDoc) DropTopDocument();
    return;
  }

  std::vector<int> Path = Message.at("path").get<std::vector<int>>();
  const std::string Url = Message.at("url").get<std::string>();
  const bool TopLevel = Path.empty();
  if (Found == FFrames.end()) {
    // A document we do not know: only its start makes it known (a late report of a document that
    // has been replaced is dropped). It replaces the frame's earlier document and that document's
    // frames.
    if (State != "start") return;
    std::erase_if(FFrames, [&](const TFrameRecord& R) { return HasPrefix(R.Path, Path); });
    if (TopLevel) {
      DropTopDocument();
      FTopDoc = Doc;
    }
    FFrames.push_back({Doc, Path, Url, Message.at("html").get<bool>(), {}});
    Found = FFrames.end() - 1;
  } else {
    Found->Path = std::move(Path);
    Found->Url = Url;
  }
  if (Message.contains("order")) Found->Order = Message.at("order").get<std::vector<int>>();

  if (TopLevel) {
    if (State == "interactive" && Doc == FTopDoc) {
      if (FReadyState >= 1 && FReadyState < 3) FReadyState = 3;
      Fire(OnDocumentInteractive, Url);
    }
    return;
  }
  if (State == "start") Fire(OnNavigateComplete2, Url, false);
  if (State == "complete") Fire(OnDocumentComplete, Url, false);
}

void TWebBrowser::DropTopDocument() {
  FTopDoc.clear();
  FClickSink.reset();
  FClickSinkDoc.clear();
}

void TWebBrowser::SetDocumentClickSink(TClickSink Sink) {
  if (Sink) {
    FClickSink = std::make_shared<const TClickSink>(std::move(Sink));
    FClickSinkDoc = FTopDoc;
  } else {
    FClickSink.reset();
    FClickSinkDoc.clear();
  }
}

void TWebBrowser::ClickMessage(const std::string& Json) {
  const nlohmann::json Message = nlohmann::json::parse(Json);
  if (!FClickSink || Message.at("doc").get<std::string>() != FClickSinkDoc) return;
  TDocumentClick Click;
  Click.TagName = Message.at("tag").get<std::string>();
  for (const auto& [Name, Value] : Message.at("attributes").items())
    Click.Attributes[Name] = Value.is_string() ? Value.get<std::string>() : std::string();
  DeliverClick(Click);
}

void TWebBrowser::DeliverClick(const TDocumentClick& Click) {
  if (!FClickSink) return;
  // The sink may run the main loop, and another click may come in meanwhile.
  const std::shared_ptr<const TClickSink> Sink = FClickSink;
  const TDocumentClick* Outer = FActiveClick;
  FActiveClick = &Click;
  try {
    (*Sink)(Click);
  } catch (...) {
    FActiveClick = Outer;
    throw;
  }
  FActiveClick = Outer;
}

std::string TWebBrowser::ReadText(const std::string& Expression) {
  if (!HasDocument()) throw EBrowserError("no document");
  const std::string Script =
      std::string("(() => {") + kReadPrelude + "return String(" + Expression + ");})()";
  auto State = std::make_shared<TEvaluation>();
  webkit_web_view_evaluate_javascript(FView, Script.c_str(), static_cast<gssize>(Script.size()),
                                      kWorld, nullptr, State->Cancellable, TCallbacks::Evaluated,
                                      new std::shared_ptr<TEvaluation>(State));
  if (!RunMainLoopUntil([&] { return State->Done; }, FReadTimeout)) {
    g_cancellable_cancel(State->Cancellable);
    throw EBrowserError("document read timed out");
  }
  if (!State->Ok) throw EBrowserError("document read failed: " + State->Error);
  return State->Value;
}

std::string TWebBrowser::RootOuterHtml() {
  return ReadText(
      "(() => { let e = qelDocument().body; if (!e) throw new Error('no body');"
      " while (e.parentElement) e = e.parentElement; return e.outerHTML; })()");
}

std::string TWebBrowser::Title() {
  return ReadText("qelDocument().title");
}

std::string TWebBrowser::BodyInnerText() {
  return ReadText("qelDocument().body.innerText");
}

std::string TWebBrowser::BodyOuterHtml() {
  return ReadText("qelDocument().body.outerHTML");
}

std::string TWebBrowser::DocumentUrl() {
  return ReadText("qelDocument().URL");
}

int TWebBrowser::LinkCount() {
  return std::stoi(ReadText("qelDocument().links.length"));
}

std::string TWebBrowser::LinkHref(int Index) {
  return ReadText("(() => { const l = qelDocument().links[" + std::to_string(Index) +
                  "]; if (!l) throw new Error('no such link'); return l.href; })()");
}
