#include "TWebBrowser.h"

#include <gtkmm/binlayout.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "Guard.h"
#include "MainLoop.h"
#include "Owned.h"
#include "Resources.h"
#include "SchemeRule.h"
#include "TextUtil.h"

// A stream over a page in memory that the browser reads without a copy. It is not pollable, so
// that each read runs on a worker thread and only its end comes back to the main loop: a stream
// that is always ready would be read chunk after chunk at the browser's high priority, holding
// the main loop for a tenth of a second at a time.
struct QelPageStream {
  GInputStream Parent;
  GBytes* Bytes;
  gsize Offset;
};

struct QelPageStreamClass {
  GInputStreamClass Parent;
};

G_DEFINE_TYPE(QelPageStream, qel_page_stream, G_TYPE_INPUT_STREAM)

static gssize qel_page_stream_read(GInputStream* Stream, void* Buffer, gsize Count, GCancellable*,
                                   GError**) {
  auto* Self = reinterpret_cast<QelPageStream*>(Stream);
  gsize Size = 0;
  const auto* Data = static_cast<const char*>(g_bytes_get_data(Self->Bytes, &Size));
  const gsize Length = std::min(Count, Size - Self->Offset);
  std::memcpy(Buffer, Data + Self->Offset, Length);
  Self->Offset += Length;
  return static_cast<gssize>(Length);
}

static void qel_page_stream_finalize(GObject* Object) {
  g_bytes_unref(reinterpret_cast<QelPageStream*>(Object)->Bytes);
  G_OBJECT_CLASS(qel_page_stream_parent_class)->finalize(Object);
}

static void qel_page_stream_class_init(QelPageStreamClass* Class) {
  G_OBJECT_CLASS(Class)->finalize = qel_page_stream_finalize;
  G_INPUT_STREAM_CLASS(Class)->read_fn = qel_page_stream_read;
}

static void qel_page_stream_init(QelPageStream*) {}

namespace {

// A new stream over Bytes, which it keeps.
GInputStream* NewPageStream(GBytes* Bytes) {
  auto* Stream = static_cast<QelPageStream*>(g_object_new(qel_page_stream_get_type(), nullptr));
  Stream->Bytes = g_bytes_ref(Bytes);
  Stream->Offset = 0;
  return G_INPUT_STREAM(Stream);
}

// Our script world and its two message channels.
constexpr const char* kWorld = "QELZarnik";
constexpr const char* kFrameChannel = "qelFrame";
constexpr const char* kClickChannel = "qelClick";

// Our scripts in the resource bundle, each read once.
std::string BundledScript(const char* Name) {
  EnsureResources();
  const std::string Path = ResourcePath(std::string("js/") + Name);
  TGError Error;
  const TGBytes Bytes(
      g_resources_lookup_data(Path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, Error.Out()));
  if (!Bytes)
    throw std::logic_error("no script " + Path + ": " + (Error ? Error.Get()->message : ""));
  gsize Size = 0;
  const auto* Data = static_cast<const char*>(g_bytes_get_data(Bytes.Get(), &Size));
  return std::string(Data, Size);
}

// Reports every document of every frame (page.js); reports the clicks in the top document
// (click.js); the reads of the top document, put in front of each read (read.js).
const std::string& PageScript() {
  static const std::string Script = BundledScript("page.js");
  return Script;
}

const std::string& ClickScript() {
  static const std::string Script = BundledScript("click.js");
  return Script;
}

const std::string& ReadScript() {
  static const std::string Script = BundledScript("read.js");
  return Script;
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
  const TGObject<GCancellable> Cancellable{g_cancellable_new()};
};

std::string JscText(JSCValue* Value) {
  const TGText Text(jsc_value_to_string(Value));
  return Text ? Text.Get() : "";
}

// Pages given by LoadHtml without a base of their own come through a scheme of ours, which the
// browser reads in pieces from the main loop. Each address is random, serves one page once, to the
// view it was made for, and nothing else; a page of another scheme cannot show it.
constexpr const char* kPageScheme = "qel-page";

bool IsPageAddress(const char* Uri) {
  return Uri && g_str_has_prefix(Uri, "qel-page:");
}

// What the program shows of an address: a page of ours is a document without an address of its
// own, as a page given with the base about:blank.
std::string ShownAddress(const char* Uri) {
  if (IsPageAddress(Uri)) return "about:blank";
  return Uri ? Uri : "";
}

struct TPendingPage {
  WebKitWebView* View;
  TGBytes Text;
};

// The pages handed out and not read yet, by address: one a view at most.
std::map<std::string, TPendingPage>& PendingPages() {
  static std::map<std::string, TPendingPage> Pages;
  return Pages;
}

void DropPendingPages(WebKitWebView* View) {
  std::erase_if(PendingPages(), [View](const auto& Entry) { return Entry.second.View == View; });
}

bool IsPendingPage(WebKitWebView* View, const char* Uri) {
  const auto Found = PendingPages().find(Uri ? Uri : "");
  return Found != PendingPages().end() && Found->second.View == View;
}

void ServePage(WebKitURISchemeRequest* Request, gpointer) {
  const char* Uri = webkit_uri_scheme_request_get_uri(Request);
  const std::string Address = Uri ? Uri : "";
  auto& Pages = PendingPages();
  const auto Found = Pages.find(Address);
  if (Found == Pages.end() ||
      Found->second.View != webkit_uri_scheme_request_get_web_view(Request)) {
    g_debug("%s refused: no page is waiting there for this view", Address.c_str());
    const TGError Error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
    webkit_uri_scheme_request_finish_error(Request, Error.Get());
    return;
  }
  const TGBytes Text = std::move(Found->second.Text);
  Pages.erase(Found);
  const TGObject<GInputStream> Stream(NewPageStream(Text.Get()));
  const TGObject<WebKitURISchemeResponse> Response(webkit_uri_scheme_response_new(
      Stream.Get(), static_cast<gint64>(g_bytes_get_size(Text.Get()))));
  webkit_uri_scheme_response_set_content_type(Response.Get(), "text/html; charset=UTF-8");
  webkit_uri_scheme_request_finish_with_response(Request, Response.Get());
}

// Registered once for the browsers' web context, before their first view, without any privilege:
// not local, not secure, no CORS; only a page of its own scheme may show one of its addresses.
void EnsurePageScheme() {
  static const bool Registered = [] {
    WebKitWebContext* Context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(Context, kPageScheme, ServePage, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_display_isolated(
        webkit_web_context_get_security_manager(Context), kPageScheme);
    return true;
  }();
  (void)Registered;
}

bool IsRefusedAddress(const std::string& Address) {
  if (Address == "about:blank") return false;
  const TGUri Uri(g_uri_parse(
      Address.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED),
      nullptr));
  if (!Uri) return true;
  const std::string Scheme = LowerAscii(g_uri_get_scheme(Uri.Get()));
  const char* Host = g_uri_get_host(Uri.Get());
  if (Scheme == "http" || Scheme == "https") return !Host || !*Host;
  return Scheme != "file";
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
  return LowerAscii(Type.substr(Start)) == "attachment";
}

// A reference of the view's network session, or null.
WebKitNetworkSession* SharedSession(WebKitWebView* View) {
  WebKitNetworkSession* Session = webkit_web_view_get_network_session(View);
  return Session ? static_cast<WebKitNetworkSession*>(g_object_ref(Session)) : nullptr;
}

// A message of the page script about its document.
TFrameReport ParseFrameReport(const std::string& Json) {
  const nlohmann::json Message = nlohmann::json::parse(Json);
  TFrameReport Report;
  Report.Doc = Message.at("doc").get<std::string>();
  const std::string State = Message.at("state").get<std::string>();
  if (State == "gone") {
    Report.State = TFrameReport::Gone;
    return Report;
  }
  Report.State = State == "start"         ? TFrameReport::Start
                 : State == "interactive" ? TFrameReport::Interactive
                 : State == "complete"    ? TFrameReport::Complete
                                          : TFrameReport::Frames;
  Report.Path = Message.at("path").get<std::vector<int>>();
  Report.Url = Message.at("url").get<std::string>();
  Report.IsHtml = Message.at("html").get<bool>();
  if (Message.contains("order")) Report.Order = Message.at("order").get<std::vector<int>>();
  return Report;
}

// The items of WebKit's menu that this browser can carry out, with their labels; every other item
// would open a window or start a download, both refused, or is not a thing the program offers.
const char* WorkingItemLabel(WebKitContextMenuAction Action) {
  switch (Action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return "后退";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return "前进";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return "停止";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return "刷新";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return "打开链接";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return "复制链接地址";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return "复制图片";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return "复制图片地址";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
      return "复制视频地址";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return "复制音频地址";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
      return "播放";
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return "暂停";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return "剪切";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "复制";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return "粘贴";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return "删除";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return "全选";
    default:
      return nullptr;
  }
}

// Rebuilds Menu from its working items, relabelled, with one separator between groups; false when
// none is left.
bool KeepWorkingItems(WebKitContextMenu* Menu) {
  std::vector<WebKitContextMenuAction> Kept;  // NO_ACTION stands for a separator
  for (GList* Node = webkit_context_menu_get_items(Menu); Node; Node = Node->next) {
    auto* Item = static_cast<WebKitContextMenuItem*>(Node->data);
    if (webkit_context_menu_item_is_separator(Item)) {
      if (!Kept.empty() && Kept.back() != WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION)
        Kept.push_back(WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION);
      continue;
    }
    if (webkit_context_menu_item_get_submenu(Item)) continue;
    const WebKitContextMenuAction Action = webkit_context_menu_item_get_stock_action(Item);
    if (WorkingItemLabel(Action)) Kept.push_back(Action);
  }
  if (!Kept.empty() && Kept.back() == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) Kept.pop_back();
  webkit_context_menu_remove_all(Menu);
  for (const WebKitContextMenuAction Action : Kept)
    webkit_context_menu_append(Menu,
                               Action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                   ? webkit_context_menu_item_new_separator()
                                   : webkit_context_menu_item_new_from_stock_action_with_label(
                                         Action, WorkingItemLabel(Action)));
  return !Kept.empty();
}

}  // namespace

std::string TDocumentClick::GetAttribute(const std::string& Name) const {
  const auto Found = Attributes.find(Name);
  if (Found != Attributes.end()) return Found->second;
  const std::string Lower = LowerAscii(Name);
  for (const auto& [Key, Value] : Attributes)
    if (LowerAscii(Key) == Lower) return Value;
  return {};
}

// The C callbacks: captureless, each receiving the browser as its user data.
struct TWebBrowser::TCallbacks {
  static void LoadChanged(WebKitWebView* View, WebKitLoadEvent Event, gpointer Data) {
    Guarded([&] {
      auto* Self = static_cast<TWebBrowser*>(Data);
      const std::string Url = ShownAddress(webkit_web_view_get_uri(View));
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
          Self->FRestoring.clear();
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
      Self->FTree.Clear();
      Self->DropClickSink();
      Self->FCommitted = false;
      Self->FReadyState = 0;
      if (Self->FRestarted) return;
      Self->FRestarted = true;
      const std::string Shown = ShownAddress(webkit_web_view_get_uri(View));
      const std::string Again = !Self->FOpening.empty() ? Self->FOpening : Shown;
      if (Again.empty()) return;
      g_debug("the page process of %s ended: loading it again", Again.c_str());
      Self->FRestoring = Self->FOpening.empty() ? Again : std::string();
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
      const std::string Uri = ShownAddress(webkit_web_view_get_uri(View));
      if (!Uri.empty()) Self->FLocation = Uri;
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

  // TRUE shows no menu.
  static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu* Menu, WebKitHitTestResult*,
                              gpointer Data) {
    auto* Self = static_cast<TWebBrowser*>(Data);
    if (!Self->FContextMenuShown) return TRUE;
    bool Any = false;
    Guarded([&] { Any = KeepWorkingItems(Menu); });
    return Any ? FALSE : TRUE;
  }

  static gboolean DecidePolicy(WebKitWebView* View, WebKitPolicyDecision* Decision,
                               WebKitPolicyDecisionType Type, gpointer Data) {
    if (Type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return Response(WEBKIT_RESPONSE_POLICY_DECISION(Decision));
    if (Type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        Type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* Navigation = WEBKIT_NAVIGATION_POLICY_DECISION(Decision);
    WebKitNavigationAction* Action =
        webkit_navigation_policy_decision_get_navigation_action(Navigation);
    WebKitURIRequest* Request = webkit_navigation_action_get_request(Action);
    const char* Uri = Request ? webkit_uri_request_get_uri(Request) : nullptr;
    // Only the program opens a page of ours, and only the one it handed out: no document goes
    // there itself, in a frame or a new window.
    if (IsPageAddress(Uri) &&
        (Type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !IsPendingPage(View, Uri))) {
      g_debug("%s refused: not a page handed to this browser", Uri);
      webkit_policy_decision_ignore(Decision);
      return TRUE;
    }
    if (Type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return NewWindow(Navigation, Data);
    Guarded([&] { Fire(static_cast<TWebBrowser*>(Data)->OnBeforeNavigate2, ShownAddress(Uri)); });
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
    TGError Error;
    const TGObject<JSCValue> Value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(Source), Result, Error.Out()));
    Guarded([&] {
      if (Value) {
        State.Value = JscText(Value.Get());
        State.Ok = true;
      } else {
        State.Error = Error ? Error.Get()->message : "script failed";
      }
    });
    State.Done = true;
  }
};

// The browser's WebKit objects, each held by an owner that frees it. The view is the browser
// widget's child while it lives.
struct TWebBrowser::TWebKit {
  explicit TWebKit(TWebBrowser& Browser);
  ~TWebKit();
  TWebKit(const TWebKit&) = delete;
  TWebKit& operator=(const TWebKit&) = delete;

  TGObjectRef<WebKitUserContentManager> Content;
  TOwned<WebKitUserScript, webkit_user_script_unref> Page;
  TOwned<WebKitUserScript, webkit_user_script_unref> Click;
  TGObjectRef<WebKitWebView> View;
  TGObjectRef<WebKitNetworkSession> Session;  // shared by the browsers
};

TWebBrowser::TWebKit::TWebKit(TWebBrowser& Browser)
    : Content(webkit_user_content_manager_new()),
      Page(webkit_user_script_new_for_world(
          PageScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr)),
      Click(webkit_user_script_new_for_world(
          ClickScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr)),
      View(WEBKIT_WEB_VIEW(g_object_ref_sink(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", Content.Get(), nullptr)))),
      Session(SharedSession(View.Get())) {
  EnsurePageScheme();
  // The click script reads the document's token that the page script leaves: added after it.
  webkit_user_content_manager_add_script(Content.Get(), Page.Get());
  webkit_user_content_manager_add_script(Content.Get(), Click.Get());
  webkit_user_content_manager_register_script_message_handler(Content.Get(), kFrameChannel, kWorld);
  webkit_user_content_manager_register_script_message_handler(Content.Get(), kClickChannel, kWorld);
  Content.Connect("script-message-received::qelFrame", TCallbacks::FrameMessage, &Browser);
  Content.Connect("script-message-received::qelClick", TCallbacks::ClickMessage, &Browser);

  View.Connect("load-changed", TCallbacks::LoadChanged, &Browser);
  View.Connect("load-failed", TCallbacks::LoadFailed, &Browser);
  View.Connect("notify::uri", TCallbacks::UriChanged, &Browser);
  View.Connect("notify::is-loading", TCallbacks::LoadingChanged, &Browser);
  View.Connect("notify::estimated-load-progress", TCallbacks::ProgressChanged, &Browser);
  View.Connect("decide-policy", TCallbacks::DecidePolicy, &Browser);
  View.Connect("context-menu", TCallbacks::ContextMenu, &Browser);
  View.Connect("web-process-terminated", TCallbacks::WebProcessTerminated, &Browser);
  View.Connect("notify::is-web-process-responsive", TCallbacks::WebProcessUnresponsive, &Browser);

  if (Session) Session.Connect("download-started", TCallbacks::DownloadStarted, &Browser);

  gtk_widget_set_hexpand(GTK_WIDGET(View.Get()), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(View.Get()), TRUE);
  gtk_widget_set_parent(GTK_WIDGET(View.Get()), Browser.gobj());
}

TWebBrowser::TWebKit::~TWebKit() {
  // Nothing reaches the browser from here on; then the owners free in reverse order.
  View.Disconnect();
  Content.Disconnect();
  DropPendingPages(View.Get());
  Session.Disconnect();
  webkit_user_content_manager_unregister_script_message_handler(Content.Get(), kFrameChannel,
                                                                kWorld);
  webkit_user_content_manager_unregister_script_message_handler(Content.Get(), kClickChannel,
                                                                kWorld);
  gtk_widget_unparent(GTK_WIDGET(View.Get()));
}

TWebBrowser::TWebBrowser() {
  set_layout_manager(Gtk::BinLayout::create());
  FWebKit = std::make_unique<TWebKit>(*this);
}

TWebBrowser::~TWebBrowser() = default;

WebKitWebView* TWebBrowser::View() const {
  return FWebKit->View.Get();
}

void TWebBrowser::AddDocumentScript(const std::string& Name) {
  const TOwned<WebKitUserScript, webkit_user_script_unref> Script(webkit_user_script_new_for_world(
      BundledScript(Name.c_str()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(FWebKit->Content.Get(), Script.Get());
}

void TWebBrowser::Navigate(const std::string& Address) {
  std::string Uri = WithHttpScheme(Address, TSchemeTest::UriScheme);
  if (!Address.empty() && Address[0] == '/') {
    TGError Error;
    const TGText FileUri(g_filename_to_uri(Address.c_str(), nullptr, Error.Out()));
    if (!FileUri)
      throw EBrowserError("refused address: " +
                          std::string(Error ? Error.Get()->message : "bad path"));
    Uri = FileUri.Get();
  }
  if (IsRefusedAddress(Uri)) throw EBrowserError("refused address: " + Address);
  DropPendingPages(View());
  FReadyState = 1;
  FOpening = Uri;
  FRestarted = false;
  FRestoring.clear();
  FRequested = true;
  webkit_web_view_load_uri(View(), Uri.c_str());
  // Already not answering: the new address would wait on it.
  if (!webkit_web_view_get_is_web_process_responsive(View()))
    webkit_web_view_terminate_web_process(View());
}

void TWebBrowser::LoadHtml(const std::string& Html, const std::string& BaseUrl) {
  LoadHtmlBytes(TGBytes(g_bytes_new(Html.data(), Html.size())), BaseUrl);
}

namespace {
// Giving back the memory of a page of hundreds of megabytes takes a tenth of a second or more:
// a large one is freed on a thread of its own.
void FreePageText(gpointer P) {
  static constexpr std::size_t kFreedHere = 16u << 20;
  auto* Text = static_cast<std::string*>(P);
  if (Text->size() < kFreedHere) {
    delete Text;
    return;
  }
  try {
    std::thread([Text] { delete Text; }).detach();
  } catch (const std::system_error& E) {
    g_warning("no thread to free a page of %zu bytes, freed here: %s", Text->size(), E.what());
    delete Text;
  }
}
}  // namespace

void TWebBrowser::LoadHtml(std::string&& Html, const std::string& BaseUrl) {
  auto* Owned = new std::string(std::move(Html));
  LoadHtmlBytes(
      TGBytes(g_bytes_new_with_free_func(Owned->data(), Owned->size(), FreePageText, Owned)),
      BaseUrl);
}

void TWebBrowser::LoadHtmlBytes(TGBytes&& Html, const std::string& BaseUrl) {
  FReadyState = 1;
  FRequested = true;
  // A page on a base of its own takes that base's origin: handed over whole. (WebKit copies it
  // on this thread, some seconds for hundreds of megabytes.)
  if (BaseUrl != "about:blank") {
    webkit_web_view_load_bytes(View(), Html.Get(), "text/html", "UTF-8", BaseUrl.c_str());
    return;
  }
  DropPendingPages(View());
  const TGText Token(g_uuid_string_random());
  const std::string Address = std::string(kPageScheme) + ":" + Token.Get();
  PendingPages().emplace(Address, TPendingPage{View(), std::move(Html)});
  webkit_web_view_load_uri(View(), Address.c_str());
}

std::string TWebBrowser::LocationURL() const {
  return FLocation;
}

int TWebBrowser::ReadyState() const {
  return FReadyState;
}

bool TWebBrowser::HasDocument() const {
  return FCommitted || !FTree.TopDoc().empty();
}

std::optional<TDocument> TWebBrowser::Document() const {
  std::optional<TDocument> Top = FTree.Document();
  if (Top && !Top->IsHtml) throw EBrowserError("not an HTML document");
  return Top;
}

void TWebBrowser::FrameMessage(const std::string& Json) {
  TFrameReport Report = ParseFrameReport(Json);
  Report.Url = ShownAddress(Report.Url.c_str());
  const std::string TopBefore = FTree.TopDoc();
  const TFrameTree::TEvent Event = FTree.Report(Report);
  // The sink belongs to the top document it was set for.
  if (FTree.TopDoc() != TopBefore) DropClickSink();
  switch (Event) {
    case TFrameTree::TopInteractive:
      if (FReadyState >= 1 && FReadyState < 3) FReadyState = 3;
      Fire(OnDocumentInteractive, Report.Url);
      break;
    case TFrameTree::FrameStarted:
      Fire(OnNavigateComplete2, Report.Url, false);
      break;
    case TFrameTree::FrameComplete:
      Fire(OnDocumentComplete, Report.Url, false);
      break;
    case TFrameTree::NoEvent:
      break;
  }
}

void TWebBrowser::DropClickSink() {
  FClickSink.reset();
  FClickSinkDoc.clear();
}

void TWebBrowser::SetDocumentClickSink(TClickSink Sink) {
  if (Sink) {
    FClickSink = std::make_shared<const TClickSink>(std::move(Sink));
    FClickSinkDoc = FTree.TopDoc();
  } else {
    DropClickSink();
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

std::string TWebBrowser::ReadText(const std::string& Call) {
  if (!HasDocument()) throw EBrowserError("no document");
  const std::string Script = "(() => {" + ReadScript() + "\nreturn String(" + Call + ");})()";
  auto Evaluation = std::make_shared<TEvaluation>();
  webkit_web_view_evaluate_javascript(View(), Script.c_str(), static_cast<gssize>(Script.size()),
                                      kWorld, nullptr, Evaluation->Cancellable.Get(),
                                      TCallbacks::Evaluated,
                                      new std::shared_ptr<TEvaluation>(Evaluation));
  if (!RunMainLoopUntil([&] { return Evaluation->Done; }, FReadTimeout)) {
    g_cancellable_cancel(Evaluation->Cancellable.Get());
    throw EBrowserError("document read timed out");
  }
  if (!Evaluation->Ok) throw EBrowserError("document read failed: " + Evaluation->Error);
  return Evaluation->Value;
}

std::string TWebBrowser::RootOuterHtml() {
  return ReadText("qelRootOuterHtml()");
}

std::string TWebBrowser::Title() {
  return ReadText("qelTitle()");
}

std::string TWebBrowser::BodyInnerText() {
  return ReadText("qelBodyInnerText()");
}

std::string TWebBrowser::BodyOuterHtml() {
  return ReadText("qelBodyOuterHtml()");
}

int TWebBrowser::LinkCount() {
  return std::stoi(ReadText("qelLinkCount()"));
}

std::string TWebBrowser::LinkHref(int Index) {
  return ReadText("qelLinkHref(" + std::to_string(Index) + ")");
}
