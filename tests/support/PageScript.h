// Runs a script in a browser view's page and gives its value as text.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

namespace qeltest {

// The value of a script started with StartScript, once Done.
struct TScriptResult {
  bool Done = false;
  std::string Value;
};

// Starts Script in View's page world, as the page's own scripts run, and returns at once: the
// result holds its value as text once Done, "error: ..." when it throws. The result is shared
// with the callback, so it may be dropped before the script ends.
inline std::shared_ptr<const TScriptResult> StartScript(WebKitWebView* View,
                                                        const std::string& Script) {
  auto Result = std::make_shared<TScriptResult>();
  webkit_web_view_evaluate_javascript(
      View, Script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* Source, GAsyncResult* Async, gpointer Data) {
        std::unique_ptr<std::shared_ptr<TScriptResult>> Out(
            static_cast<std::shared_ptr<TScriptResult>*>(Data));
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
      new std::shared_ptr<TScriptResult>(Result));
  return Result;
}

// Runs Script as StartScript does and gives its value; "" when Wait (which pumps the main loop
// until its condition holds) gives up.
inline std::string EvaluateScript(WebKitWebView* View, const std::string& Script,
                                  const std::function<bool(const std::function<bool()>&)>& Wait) {
  const std::shared_ptr<const TScriptResult> Result = StartScript(View, Script);
  if (!Wait([&] { return Result->Done; })) return "";
  return Result->Value;
}

}  // namespace qeltest
