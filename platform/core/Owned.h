// Owners of GLib C objects (header only; the including target brings GLib): each frees its object
// once when it goes and cannot be copied, so no path through the code forgets a free or frees
// twice.
#pragma once

#include <glib-object.h>

#include <vector>

#include "TOwned.h"

using TGError = TOwned<GError, g_error_free>;
using TGUri = TOwned<GUri, g_uri_unref>;
using TGBytes = TOwned<GBytes, g_bytes_unref>;
using TGText = TOwned<char, g_free>;
using TGStrv = TOwned<char*, g_strfreev>;
template <class T>
using TGObject = TOwned<T, g_object_unref>;

// A reference to a GObject with the handlers connected to it through this owner: they are
// disconnected before the reference is dropped.
template <class T>
class TGObjectRef {
 public:
  TGObjectRef() noexcept = default;
  // Takes over a reference the caller holds.
  explicit TGObjectRef(T* Object) noexcept : FObject(Object) {}
  TGObjectRef(const TGObjectRef&) = delete;
  TGObjectRef& operator=(const TGObjectRef&) = delete;
  ~TGObjectRef() { Disconnect(); }

  T* Get() const noexcept { return FObject.Get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(FObject); }

  // Handler is a function or a lambda without captures; Data is what it receives last.
  template <class TFn>
  void Connect(const char* Signal, TFn Handler, gpointer Data) {
    FHandlers.push_back(
        g_signal_connect(FObject.Get(), Signal, reinterpret_cast<GCallback>(+Handler), Data));
  }
  void Disconnect() noexcept {
    for (const gulong Id : FHandlers) g_signal_handler_disconnect(FObject.Get(), Id);
    FHandlers.clear();
  }

 private:
  TGObject<T> FObject;
  std::vector<gulong> FHandlers;
};
