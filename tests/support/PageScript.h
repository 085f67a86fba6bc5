// Runs a script in a browser view's page and gives its value as text.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

namespace qeltest {

// Runs Script in View's page world, as the page's own scripts run; its value as text, "error: ..."
// when it throws, "" when Wait (which pumps the main loop until its condition holds) gives up.
inline std::string EvaluateScript(WebKitWebView* View, const std::string& Script,
                                  const std::function<bool(const std::function<bool()>&)>& Wait) {
  struct TResult {
    bool Done = false;
    std::string Value;
  };
  // Shared with the callback, which may come after a wait that gave up.
  auto Result = std::make_shared<TResult>();
  webkit_web_view_evaluate_javascript(
      View, Script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* Source, GAsyncResult* Async, gpointer Data) {
        std::unique_ptr<std::shared_ptr<TResult>> Out(static_cast<std::shared_ptr<TResult>*>(Data));
        GError* Error = nullptr;
        JSCValue* Value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(Source), Async, &Error);
        if (Value) {
          char* Text = jsc_value_to_string(Value);
          (*Out)->Value = Text;
          g_free(Text);
          g_object_unref(Value);
        } else {
          (*Out)->Value = std::string("error: ") + Error->message;
          g_error_free(Error);
        }
        (*Out)->Done = true;
      },
      new std::shared_ptr<TResult>(Result));
  if (!Wait([&] { return Result->Done; })) return "";
  return Result->Value;
}

}  // namespace qeltest
